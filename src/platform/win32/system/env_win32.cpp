#include <windows.h>

#include <vector>

#include "platform/env.h"
#include "platform/win32/system/wide.h"

namespace qm {
namespace {

class ProcessEnv final : public Env {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    const std::wstring wide_name = win32::to_wide(name);
    std::vector<wchar_t> buffer(256);
    for (;;) {
      SetLastError(ERROR_SUCCESS);
      const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                                   static_cast<DWORD>(buffer.size()));
      if (length == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
      }
      // A length that does not fit is the size needed, terminating NUL included.
      if (length < buffer.size()) return win32::from_wide(std::wstring_view(buffer.data(), length));
      buffer.resize(length);
    }
  }

  std::optional<std::filesystem::path> temp_dir() const override {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
      const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
      if (length == 0) return std::nullopt;  // the system reports no temporary folder
      // A length that does not fit is the size needed, terminating NUL included.
      if (length < buffer.size()) {
        return std::filesystem::path(std::wstring(buffer.data(), length));
      }
      buffer.resize(length);
    }
  }
};

}  // namespace

const Env& process_env() {
  static const ProcessEnv env;
  return env;
}

}  // namespace qm
