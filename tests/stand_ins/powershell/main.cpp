// Stands in for Windows PowerShell in the tests of the update hand-off. It records how it was
// started, beside its own executable, and does nothing of what the script says:
//   record.json  {"arguments": [...], "standard_handles": {"input", "output", "error"},
//                 "process_id": N, "parent_process_id": N}
//   script.ps1   a byte-for-byte copy of the file named after -File
// The record is renamed into place whole, after the copy. Then, while an event named
// Local\QuillomeadPowerShellStandIn.Release exists, it waits until that event is set (at most
// 60 s), so that a test can look at what this process holds while it runs.
#include <windows.h>

// After windows.h: it needs its types.
#include <tlhelp32.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/win32/system/wide.h"

namespace {

std::wstring own_folder() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path.substr(0, path.find_last_of(L'\\'));
}

// What a standard handle is: "none", "disk", "char" (the null device or a console), "pipe".
std::string handle_kind(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "none";
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return "disk";
    case FILE_TYPE_CHAR:
      return "char";
    case FILE_TYPE_PIPE:
      return "pipe";
    default:
      return "unknown";
  }
}

DWORD parent_process_id() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  DWORD parent = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  CloseHandle(snapshot);
  return parent;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring folder = own_folder();
  nlohmann::json record;
  record["arguments"] = nlohmann::json::array();
  std::wstring script;
  for (int i = 1; i < argc; ++i) {
    record["arguments"].push_back(qm::win32::from_wide(argv[i]));
    if (std::wstring(argv[i - 1]) == L"-File") script = argv[i];
  }
  record["standard_handles"] = {{"input", handle_kind(STD_INPUT_HANDLE)},
                                {"output", handle_kind(STD_OUTPUT_HANDLE)},
                                {"error", handle_kind(STD_ERROR_HANDLE)}};
  record["process_id"] = GetCurrentProcessId();
  record["parent_process_id"] = parent_process_id();

  const std::wstring copy = folder + L"\\script.ps1";
  DeleteFileW(copy.c_str());
  if (!script.empty()) CopyFileW(script.c_str(), copy.c_str(), FALSE);

  const std::string text = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const std::wstring part = folder + L"\\record.json.part";
  const HANDLE file =
      CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL wrote =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  if (!wrote || written != text.size()) return 1;
  if (!MoveFileExW(part.c_str(), (folder + L"\\record.json").c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return 1;
  }

  if (const HANDLE release =
          OpenEventW(SYNCHRONIZE, FALSE, L"Local\\QuillomeadPowerShellStandIn.Release")) {
    WaitForSingleObject(release, 60'000);
    CloseHandle(release);
  }
  return 0;
}
