// One environment variable of the test process set (or removed) for the life of the object, then
// given back what it held: its old value, empty as well, or nothing.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace qm::test {

class ScopedVariable {
 public:
  // `value` null: the variable is removed meanwhile.
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    std::vector<wchar_t> old(32768);
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(name, old.data(), 32768);
    if (length < 32768 && (length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND)) {
      old_ = std::wstring(old.data(), length);
    }
    SetEnvironmentVariableW(name, value);
  }
  ScopedVariable(const wchar_t* name, const std::wstring& value)
      : ScopedVariable(name, value.c_str()) {}
  ~ScopedVariable() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

}  // namespace qm::test
