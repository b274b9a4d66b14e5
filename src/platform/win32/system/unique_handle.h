// One owner for every kind of Win32 handle: the handle is let go exactly once, when its owner goes
// or is reset, by the call its traits name.
#pragma once

#include <windows.h>

#include <utility>

namespace qm::win32 {

// Traits say what a handle is and how it is let go:
//   using Value = ...;                    the handle's type
//   static Value none();                  the value that owns nothing
//   static bool owns(Value value);        false for every value that owns nothing
//   static bool close(Value value);       lets go of an owned value; false when the system refused
template <class Traits>
class UniqueHandle {
 public:
  using Value = typename Traits::Value;

  UniqueHandle() noexcept = default;
  // Takes the value; one that owns nothing is kept as none().
  explicit UniqueHandle(Value value) noexcept
      : value_(Traits::owns(value) ? value : Traits::none()) {}
  UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  Value get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return Traits::owns(value_); }

  // Lets go of the handle held (if any) and takes `value`.
  void reset(Value value = Traits::none()) noexcept {
    const Value old = std::exchange(value_, Traits::owns(value) ? value : Traits::none());
    if (Traits::owns(old)) Traits::close(old);
  }
  // Gives the handle up without letting go of it.
  [[nodiscard]] Value release() noexcept { return std::exchange(value_, Traits::none()); }
  // Lets go of the handle now: false when the system refused (its last error says why); true
  // when nothing was held.
  bool close() noexcept {
    const Value old = release();
    return !Traits::owns(old) || Traits::close(old);
  }

 private:
  Value value_ = Traits::none();
};

// A kernel object's handle (files, pipes, processes, tokens, events, threads, jobs, snapshots),
// let go by CloseHandle. Calls that fail answer either null or INVALID_HANDLE_VALUE; neither
// is owned.
struct KernelHandleTraits {
  using Value = HANDLE;
  static Value none() noexcept { return nullptr; }
  static bool owns(Value value) noexcept {
    return value != nullptr && value != INVALID_HANDLE_VALUE;
  }
  static bool close(Value value) noexcept { return CloseHandle(value) != FALSE; }
};
using KernelHandle = UniqueHandle<KernelHandleTraits>;

}  // namespace qm::win32
