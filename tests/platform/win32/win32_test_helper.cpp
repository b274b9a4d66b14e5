// The other process of the Windows backend tests.
//   hold <name>          takes the guard, prints "held <outcome>", and keeps it until its
//                        standard input ends (then ends without releasing it) or it is killed
//   try <name> <millis>  prints "ready", takes the guard waiting up to <millis>, prints
//                        "<outcome> <wait result>"
//   window <title>       shows a window, prints its handle, and runs until its input ends
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/win32/system/instance_guard.h"
#include "platform/win32/system/wide.h"

namespace {

const char* outcome_name(qm::InstanceGuardOutcome outcome) {
  switch (outcome) {
    case qm::InstanceGuardOutcome::First:
      return "First";
    case qm::InstanceGuardOutcome::TookOver:
      return "TookOver";
    case qm::InstanceGuardOutcome::GiveWay:
      return "GiveWay";
    case qm::InstanceGuardOutcome::Unguarded:
      return "Unguarded";
  }
  return "?";
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void wait_for_end_of_input() {
  char buffer[64];
  DWORD read = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &read, nullptr) &&
         read > 0) {
  }
}

DWORD WINAPI end_when_input_ends(LPVOID) {
  wait_for_end_of_input();
  ExitProcess(0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring mode = argv[1];
  const std::string name = qm::win32::from_wide(argv[2]);
  if (mode == L"hold") {
    const auto attempt = qm::win32::take_instance_guard(name, std::chrono::milliseconds(0));
    say(std::string("held ") + outcome_name(attempt.outcome));
    wait_for_end_of_input();
    return 0;  // the mutex is not released: Windows marks it abandoned
  }
  if (mode == L"try" && argc >= 4) {
    say("ready");
    const auto attempt =
        qm::win32::take_instance_guard(name, std::chrono::milliseconds(_wtoi(argv[3])));
    say(std::string(outcome_name(attempt.outcome)) + " " + std::to_string(attempt.wait_result));
    return 0;
  }
  if (mode == L"window") {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"QuillomeadTestHelper";
    RegisterClassW(&window_class);
    HWND window =
        CreateWindowExW(0, window_class.lpszClassName, argv[2], WS_POPUP | WS_VISIBLE, 700, 500,
                        120, 80, nullptr, nullptr, window_class.hInstance, nullptr);
    if (window == nullptr) return 3;
    say(std::to_string(reinterpret_cast<std::uintptr_t>(window)));
    CreateThread(nullptr, 0, end_when_input_ends, nullptr, 0, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
  }
  return 2;
}
