/*
 * Turns key records into SendInput events and reads the present state of keys and mouse buttons. A
 * batch is converted whole and sent with one call, which keeps other input from getting in between
 * its events.
 */
#include <vector>

#include "platform/win32/desktop/desktop_win32.h"

namespace qm::win32 {
namespace {

INPUT input_for(const KeyRecord& record) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  // With KEYEVENTF_UNICODE the character travels as a UTF-16 unit in wScan and wVk has to be 0;
  // other records carry a virtual key.
  if (record.kind == KeyRecord::Kind::Unicode) {
    input.ki.wVk = 0;
    input.ki.wScan = record.code;
    input.ki.dwFlags = KEYEVENTF_UNICODE | (record.up ? KEYEVENTF_KEYUP : 0);
  } else {
    input.ki.wVk = record.code;
    input.ki.wScan = 0;
    input.ki.dwFlags = record.up ? KEYEVENTF_KEYUP : 0;
  }
  input.ki.time = 0;
  input.ki.dwExtraInfo = 0;
  return input;
}

int virtual_key(InputKey key) {
  switch (key) {
    case InputKey::LeftButton:
      return VK_LBUTTON;
    case InputKey::RightButton:
      return VK_RBUTTON;
    case InputKey::MiddleButton:
      return VK_MBUTTON;
    case InputKey::Alt:
      return VK_MENU;
    case InputKey::Tab:
      return VK_TAB;
    case InputKey::Shift:
      return VK_SHIFT;
    case InputKey::Control:
      return VK_CONTROL;
    case InputKey::LeftWin:
      return VK_LWIN;
    case InputKey::RightWin:
      return VK_RWIN;
  }
  return 0;
}

}  // namespace

std::size_t Win32Keyboard::send(std::span<const KeyRecord> records) {
  if (records.empty()) return 0;
  std::vector<INPUT> inputs;
  inputs.reserve(records.size());
  for (const KeyRecord& record : records) inputs.push_back(input_for(record));
  // Returns how many events were inserted, which is less than the number of records when input is
  // blocked.
  return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool Win32Keyboard::is_down(InputKey key) {
  // The top bit tells whether the key is down now; the other bits are ignored.
  return (static_cast<unsigned short>(GetAsyncKeyState(virtual_key(key))) & 0x8000) != 0;
}

}  // namespace qm::win32
