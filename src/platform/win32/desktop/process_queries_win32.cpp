#include "common/utf8.h"
#include "platform/win32/desktop/desktop_win32.h"

namespace qm {

ProcessId current_process_id() {
  return GetCurrentProcessId();
}

namespace win32 {
namespace {

constexpr DWORD kPathBuffer = 260;

// A process handle closed in every case.
class ProcessHandle {
 public:
  explicit ProcessHandle(ProcessId process)
      : handle_(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process)) {}
  ~ProcessHandle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

ProcessId Win32Processes::current_process_id() {
  return qm::current_process_id();
}

std::optional<std::string> Win32Processes::image_path(ProcessId process) {
  if (process == 0) return std::nullopt;
  const ProcessHandle handle(process);
  if (handle.get() == nullptr) return std::nullopt;
  wchar_t buffer[kPathBuffer] = {};
  DWORD size = kPathBuffer;
  if (QueryFullProcessImageNameW(handle.get(), 0, buffer, &size) == FALSE) return std::nullopt;
  return utf8::from_utf16(std::u16string(buffer, buffer + size));
}

Elevation Win32Processes::elevation(ProcessId process) {
  if (process == 0) return Elevation::Undetermined;
  HANDLE token = nullptr;
  {
    const ProcessHandle handle(process);
    if (handle.get() == nullptr) return Elevation::Undetermined;
    if (OpenProcessToken(handle.get(), TOKEN_QUERY, &token) == FALSE) {
      return Elevation::Undetermined;
    }
  }
  TOKEN_ELEVATION elevation{};
  DWORD size = sizeof elevation;
  const BOOL read = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
  CloseHandle(token);
  if (read == FALSE) return Elevation::Undetermined;
  return elevation.TokenIsElevated != 0 ? Elevation::Elevated : Elevation::NotElevated;
}

}  // namespace win32
}  // namespace qm
