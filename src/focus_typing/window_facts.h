// Small window and process queries shared by the capture, the tracker, the watcher and typing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "platform/process_queries.h"

namespace qm {

inline constexpr std::size_t kClassNameUnits = 127;  // a 128-unit buffer
inline constexpr std::size_t kTitleUnits = 511;      // a 512-unit buffer

// The class name, at most 127 UTF-16 units, decoded with unpaired surrogates as U+FFFD.
std::string window_class_name(WindowQueries& windows, WindowHandle window);
// The title, at most 511 UTF-16 units, decoded the same way; untrimmed.
std::string window_title(WindowQueries& windows, WindowHandle window);

// The text box with the keyboard focus when the focus lies in the window (the window itself or
// one of its children); 0 otherwise.
WindowHandle focused_control_of(WindowQueries& windows, WindowHandle window);

// The classes of the desktop, the task bars and the notification-area overflow.
bool is_shell_window_class(std::string_view class_name);

// The full path of the executable of the window's process.
std::optional<std::string> process_image_path(WindowQueries& windows, ProcessQueries& processes,
                                              WindowHandle window);

// The window belongs to the Claude desktop app as installed from the Microsoft Store.
bool is_claude_store_app(WindowQueries& windows, ProcessQueries& processes, WindowHandle window);

// The file name of the window's executable (the text after the last folder separator);
// "unknown program" when the path cannot be read.
std::string window_process_name(WindowQueries& windows, ProcessQueries& processes,
                                WindowHandle window);

}  // namespace qm
