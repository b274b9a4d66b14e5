// The desktop of this machine as one set of services, opened once by the program's entry.
#pragma once

#include <memory>

#include "platform/desktop.h"
#include "platform/keyboard.h"
#include "platform/process_queries.h"
#include "platform/talk_keys.h"

namespace qm {

// The system services the talk key, focus tracking and typing work on. A service left null is a
// desktop with no windows; talk sources left null are simply not watched.
struct DesktopServices {
  WindowQueries* windows = nullptr;
  WindowActions* actions = nullptr;
  Keyboard* keyboard = nullptr;
  KeyStates* keys = nullptr;
  ProcessQueries* processes = nullptr;
  TalkSignalEvents* talk_signals = nullptr;
  CopilotKeyHook* copilot_hook = nullptr;
};

class SystemDesktop {
 public:
  virtual ~SystemDesktop() = default;
  virtual DesktopServices services() = 0;
};

// Windows: the Win32 desktop. Linux: the X11 desktop when the display named by DISPLAY can be
// opened, otherwise a desktop with no windows; on both, the named talk events.
std::unique_ptr<SystemDesktop> open_system_desktop();

}  // namespace qm
