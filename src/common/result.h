// A value or one error sentence: how fallible operations answer across module borders.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace qm {

struct Error {
  std::string message;
  friend bool operator==(const Error&, const Error&) = default;
};

// The Error converts implicitly to a Result of whatever type the caller returns, so `return
// fail("...")` works in each of them.
inline Error fail(std::string message) {
  return Error{std::move(message)};
}

// Holds either a T or an Error, told apart by the variant's index. Check ok() before value() or
// error(): the asserts are gone in builds with NDEBUG, where std::get then throws
// std::bad_variant_access.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT: implicit
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  // Moves the value out of an expiring Result, as in std::move(host).value(); ok() stays true
  // afterwards.
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const {
    assert(!ok());
    return std::get<1>(state_);
  }
  T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, Error> state_;
};

// There is no value to store, so a flag marks failure, and a default-constructed Result<void>
// means success.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT: implicit

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const {
    assert(failed_);
    return error_;
  }

 private:
  Error error_;
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace qm
