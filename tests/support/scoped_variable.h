// One environment variable of the test process set (or removed) for the life of the object, then
// given back what it held: its old value, empty as well, or nothing. Names and values are in the
// system's own text: UTF-16 on Windows, bytes elsewhere.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {

class ScopedVariable {
 public:
  using Char = std::filesystem::path::value_type;  // wchar_t on Windows, char elsewhere
  using Text = std::basic_string<Char>;

  // `value` null: the variable is removed meanwhile.
  ScopedVariable(const Char* name, const Char* value) : name_(name), old_(read(name)) {
    write(name, value);
  }
  ScopedVariable(const Char* name, const Text& value) : ScopedVariable(name, value.c_str()) {}
  ~ScopedVariable() { write(name_.c_str(), old_ ? old_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  static std::optional<Text> read(const Char* name) {
#if defined(_WIN32)
    std::vector<wchar_t> old(32768);
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(name, old.data(), 32768);
    if (length < 32768 && (length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND)) {
      return Text(old.data(), length);
    }
    return std::nullopt;
#else
    const char* old = std::getenv(name);
    return old != nullptr ? std::optional<Text>(old) : std::nullopt;
#endif
  }
  static void write(const Char* name, const Char* value) {
#if defined(_WIN32)
    SetEnvironmentVariableW(name, value);
#else
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
#endif
  }

  Text name_;
  std::optional<Text> old_;
};

}  // namespace qm::test
