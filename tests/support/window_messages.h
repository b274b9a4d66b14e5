// Windows only: runs the window messages that wait for the calling thread.
#pragma once

#include <windows.h>

namespace qm::test {

inline void pump_window_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

}  // namespace qm::test
