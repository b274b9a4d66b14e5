// What one chat-app command works with: its own accessibility client, the desktop's window and
// process queries, the clipboard, the clock and the debug log.
#pragma once

#include <functional>
#include <memory>

#include "chat_automation/debug_log.h"
#include "common/clock.h"
#include "platform/accessibility.h"
#include "platform/desktop.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/process_queries.h"

namespace qm::chat {

// What a program hands the subsystem; null parts: a tree without chat-app windows, a clipboard
// that cannot be opened, and the desktop's own window and process queries.
struct ChatServices {
  Accessibility* accessibility = nullptr;
  ClipboardText* clipboard = nullptr;
  WindowQueries* windows = nullptr;
  ProcessQueries* processes = nullptr;
};

// The system the subsystem runs on, shared by every command.
struct ChatSystem {
  Accessibility& accessibility;
  WindowQueries& windows;
  ProcessQueries& processes;
  ClipboardText& clipboard;
  Clock& clock;
  const Env& env;
  const Files& files;  // the debug log's appends
  // The typing target's window (0: none), loaded once per read.
  std::function<WindowHandle()> typing_target;
};

inline constexpr std::string_view kCouldNotStart = "Windows accessibility could not start.";
inline constexpr std::string_view kStoppedUnexpectedly =
    "Windows accessibility stopped unexpectedly. Please try again.";

// One command's context.
struct Chat {
  AccessibilityClient& client;
  ChatSystem& system;
  DebugLog log;

  WindowQueries& windows() { return system.windows; }
  ProcessQueries& processes() { return system.processes; }
  Clock& clock() { return system.clock; }
};

}  // namespace qm::chat
