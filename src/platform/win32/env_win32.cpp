/*
 * Reads environment variables and the temporary folder from Windows on each call, keeping no copy,
 * behind one shared object that is built on first use.
 */
#include <windows.h>

#include <vector>

#include "platform/env.h"
#include "platform/win32/wide.h"

namespace qm {
namespace {

class ProcessEnv final : public Env {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    const std::wstring wide_name = win32::to_wide(name);
    std::vector<wchar_t> buffer(256);
    for (;;) {
      // A variable that is set but empty also gives length 0, so an old ERROR_ENVVAR_NOT_FOUND
      // left in place could make it look unset.
      SetLastError(ERROR_SUCCESS);
      const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                                   static_cast<DWORD>(buffer.size()));
      if (length == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
      }
      // A length that does not fit is the size needed, terminating NUL included.
      if (length < buffer.size()) return win32::from_wide(std::wstring_view(buffer.data(), length));
      // A 300-character value answers 301 here, then 300 on the next round, which fits.
      buffer.resize(length);
    }
  }

  std::filesystem::path temp_dir() const override {
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH + 1) return std::filesystem::path(L"C:\\Windows\\Temp");
    return std::filesystem::path(std::wstring(buffer, length));
  }
};

}  // namespace

const Env& process_env() {
  static const ProcessEnv env;
  return env;
}

}  // namespace qm
