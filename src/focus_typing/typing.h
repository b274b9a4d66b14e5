// Typing text into the typing target by synthetic key presses, and the copy hotkey.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "focus_typing/focus_context.h"
#include "platform/keyboard.h"

namespace qm {

inline constexpr std::size_t kRecordsPerBatch = 16;
inline constexpr std::chrono::milliseconds kFocusDeadline{3000};
inline constexpr std::chrono::milliseconds kModifierWait{1500};
inline constexpr std::chrono::milliseconds kModifierPoll{30};
inline constexpr std::chrono::milliseconds kBatchPause{4};
inline constexpr std::chrono::milliseconds kEnterPause{60};

inline constexpr std::string_view kTypingBlockedText =
    "Windows blocked the typing. If that program runs as administrator, Quillomead can't type "
    "into it.";

// The key records for a text, walking its UTF-16 units: a line feed is one Enter press, a
// carriage return and the other control characters (tab aside) give nothing, every other unit
// (surrogate halves each on their own) a Unicode key down and up.
std::vector<KeyRecord> key_records_for_text(std::string_view text);

// Where the batch that starts at `start` ends: 16 records on, or earlier so that the two key
// strokes of a surrogate pair stay in one batch.
std::size_t batch_end(std::span<const KeyRecord> records, std::size_t start);

// Sends the records in one call; fewer accepted than given is a failure.
Status send_enter_key(Keyboard& keyboard, std::span<const KeyRecord> records);

class Typist {
 public:
  explicit Typist(FocusContext& context) : c_(context) {}

  // Types the text into the typing target, then Enter when asked; one sentence on failure.
  Status type_text_into_target(std::string_view text, bool press_enter);
  // Ctrl+C into whichever window has the keyboard focus, once the modifiers the user holds are
  // let go (as before typing, 1.5 s at most).
  Status send_copy_chord();

 private:
  Status type_locked(std::string_view text, bool press_enter);
  void wait_for_modifiers();

  FocusContext& c_;
  // Whole typing calls and the copy chord run one at a time, so their key presses never mix.
  std::mutex typing_lock_;
};

}  // namespace qm
