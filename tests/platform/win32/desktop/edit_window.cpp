// A program of its own for the Win32 desktop tests.
//   edit_window window <title>   shows a window with an EDIT control holding the focus and prints
//                                "ready <window> <edit>" (handles in decimal); runs until ended
//   edit_window signal down|up   sets the named TalkDown or TalkUp event and ends
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

HWND g_edit = nullptr;

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_SETFOCUS:
      if (g_edit != nullptr) SetFocus(g_edit);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, w, l);
  }
}

int show_window(const wchar_t* title) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"QuillomeadTestEditor";
  RegisterClassW(&window_class);
  HWND window =
      CreateWindowExW(0, L"QuillomeadTestEditor", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                      400, 120, nullptr, nullptr, window_class.hInstance, nullptr);
  g_edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10,
                           10, 360, 30, window, nullptr, window_class.hInstance, nullptr);
  SetForegroundWindow(window);
  SetFocus(g_edit);
  std::printf("ready %llu %llu\n",
              static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)),
              static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(g_edit)));
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

int set_signal(const wchar_t* which) {
  const wchar_t* name = std::wcscmp(which, L"down") == 0 ? L"Local\\Vessimoran.Quillomead.TalkDown"
                                                         : L"Local\\Vessimoran.Quillomead.TalkUp";
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name);
  if (event == nullptr) return 1;
  SetEvent(event);
  CloseHandle(event);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"window") == 0) return show_window(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"signal") == 0) return set_signal(argv[2]);
  return 2;
}
