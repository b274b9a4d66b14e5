// Putting the keyboard focus back into the typing target: the window to the front, then its text
// box focused, each watched for a limited time. Every return holds the focus-return lock.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/result.h"
#include "focus_typing/focus_context.h"

namespace qm {

inline constexpr std::chrono::milliseconds kFrontWait{1500};
inline constexpr std::chrono::milliseconds kFrontPoll{30};
inline constexpr std::chrono::milliseconds kFrontSettle{80};
inline constexpr std::chrono::milliseconds kFocusWait{600};

inline constexpr std::string_view kTextBoxGoneText =
    "The text box you were talking into is gone (its page or tab was closed or changed). Nothing "
    "was typed.";
inline constexpr std::string_view kTargetClosedText = "The window you were typing in has closed.";

// "Couldn't switch back to "{title}" — nothing was typed. …" with the title as it reads now.
std::string switch_back_text(std::string_view title);

// The window to the front (restored when minimised), watched for 1.5 s. No lock taken.
Status bring_window_to_front(FocusContext& c, WindowHandle window);
// The control focused inside the window, watched for 600 ms. No lock taken.
Status refocus_text_box(FocusContext& c, WindowHandle window, WindowHandle control);

// Both steps under the focus-return lock, only while `generation` is the current capture.
Status return_if_current(FocusContext& c, WindowHandle window, WindowHandle control,
                         std::uint64_t generation);
// Both steps under the focus-return lock.
Status return_to_target(FocusContext& c, WindowHandle window, WindowHandle control);

// Whether the target is in front with its text box focused, after one return when the user has
// not switched away during this talk and the deadline has not passed.
bool target_has_focus(FocusContext& c, WindowHandle window, WindowHandle control,
                      Clock::Monotonic deadline);

// The command: the stored target window to the front, its focus left where the window puts it.
Status return_to_typing_target(FocusContext& c);

}  // namespace qm
