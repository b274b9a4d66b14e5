/*
 * Looks up a process's image path and whether it runs elevated, opening the process anew for each
 * question. Process 0 and processes that cannot be opened give no path and an undetermined
 * elevation, kept apart from "not elevated".
 */
#include "common/utf8.h"
#include "platform/win32/desktop/desktop_win32.h"
#include "platform/win32/system/unique_handle.h"

namespace qm {

ProcessId current_process_id() {
  return GetCurrentProcessId();
}

namespace win32 {
namespace {

// Counts the closing NUL; a longer path makes the query fail and gives nullopt.
constexpr DWORD kPathBuffer = 260;

// The limited right is granted for more processes than full query access, and suffices for both
// questions.
KernelHandle open_for_queries(ProcessId process) {
  return KernelHandle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process));
}

}  // namespace

ProcessId Win32Processes::current_process_id() {
  return qm::current_process_id();
}

std::optional<std::string> Win32Processes::image_path(ProcessId process) {
  if (process == 0) return std::nullopt;
  const KernelHandle handle = open_for_queries(process);
  if (!handle) return std::nullopt;
  wchar_t buffer[kPathBuffer] = {};
  DWORD size = kPathBuffer;
  if (QueryFullProcessImageNameW(handle.get(), 0, buffer, &size) == FALSE) return std::nullopt;
  // On success `size` has changed from the buffer's capacity to the path's length without the NUL.
  return utf8::from_utf16(std::u16string(buffer, buffer + size));
}

Elevation Win32Processes::elevation(ProcessId process) {
  if (process == 0) return Elevation::Undetermined;
  KernelHandle token;
  {
    const KernelHandle handle = open_for_queries(process);
    if (!handle) return Elevation::Undetermined;
    HANDLE opened = nullptr;
    if (OpenProcessToken(handle.get(), TOKEN_QUERY, &opened) == FALSE) {
      return Elevation::Undetermined;
    }
    // The token stays usable after the process handle closes with this scope.
    token.reset(opened);
  }
  TOKEN_ELEVATION elevation{};
  DWORD size = sizeof elevation;
  const BOOL read =
      GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size);
  if (read == FALSE) return Elevation::Undetermined;
  return elevation.TokenIsElevated != 0 ? Elevation::Elevated : Elevation::NotElevated;
}

}  // namespace win32
}  // namespace qm
