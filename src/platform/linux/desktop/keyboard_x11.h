// Key presses through XTest. A character the keyboard map lacks is typed through a spare keycode
// (see spare_keys.h) that is given its keysym. Every program reloads its keyboard map when it next
// reads a key event after a change, so the keyboard changes the map seldom and in waves: with the
// records to come named beforehand (`expect`), a change gives the keysyms typed soonest the spare
// keycodes whose keysyms are typed last, and waits, while the program still has key events to
// read, until it can give at least half of the spare keycodes at once. A program reads its key
// events in its own time and looks the keysym up in the map as it is then, so a spare keycode is
// given another keysym only once the program that got the keycode's events has read them: the
// keyboard asks that program for a _NET_WM_PING answer after each batch, and a program reads its
// events in order, so the answer comes once the batch is read. A program that does not answer pings
// is given time that grows with the key events still outstanding. Mappings are kept until a later
// typing needs the keycode; the keycodes lent are named on the root window, so a later run lends
// them again.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/clock.h"
#include "platform/keyboard.h"
#include "platform/linux/desktop/spare_keys.h"
#include "platform/linux/desktop/x11_connection.h"

namespace qm::x11 {

// The root window property that names the keycodes lent for typing (32-bit CARDINALs).
inline constexpr const char* kTypingKeycodesProperty = "_QUILLOMEAD_TYPING_KEYCODES";
// A program that does not answer pings is taken to read at least one key event per this long,
// and to need this long besides.
inline constexpr std::chrono::milliseconds kAssumedEventTime{2};
inline constexpr std::chrono::milliseconds kAssumedReadDelay{150};
// How long a ping answer is waited for: this, plus kPingWaitPerEvent per key event outstanding.
inline constexpr std::chrono::milliseconds kPingWait{2000};
inline constexpr std::chrono::milliseconds kPingWaitPerEvent{10};
// A wave of keyboard-map changes waits for more spare keycodes to be read only while the program
// has more than this many key events still to read.
inline constexpr std::size_t kWaveLowWater = 32;

class X11Keyboard final : public Keyboard {
 public:
  X11Keyboard(Connection& connection, Clock& clock);
  // Gives the keycodes this keyboard lent back their empty mapping, once their key events have
  // been read (or the waits above have passed).
  ~X11Keyboard() override;
  X11Keyboard(const X11Keyboard&) = delete;
  X11Keyboard& operator=(const X11Keyboard&) = delete;

  std::size_t send(std::span<const KeyRecord> records) override;
  void expect(std::span<const KeyRecord> records) override;

  // The keysyms lent to spare keycodes now, and how many spare keycodes there are.
  std::size_t borrowed_keys();
  std::size_t spare_keycodes();

 private:
  struct Stroke {
    KeyCode code = 0;
    bool shift = false;
    std::optional<SpareKeys::Slot> spare;
  };
  // The program the keys go to: the window with the focus or the top-level window that holds
  // it, and whether that window answers pings.
  struct Target {
    ::Window window = None;
    bool pings = false;
  };
  // Key events sent in one epoch, whose reading is not yet known.
  struct Pending {
    ::Window target = None;
    std::size_t events = 0;
    bool pinged = false;
    Clock::Monotonic due{};  // taken as read then (no answer to a ping by then, or estimate)
  };

  void load_map();
  void adopt_lent_keycodes();
  std::optional<Stroke> stroke_for(KeySym sym, std::unique_lock<std::mutex>& lock);
  std::optional<Stroke> lend(KeySym sym, std::unique_lock<std::mutex>& lock);
  std::optional<Stroke> existing_stroke(KeySym sym) const;
  // The keysyms of the key downs of the records the calls to come carry, these calls' first; of
  // `records` alone when no records are expected.
  std::vector<KeySym> coming_keysyms(std::span<const KeyRecord> records) const;
  std::size_t unread_events() const;
  // Lends spare keycodes to the keysyms a batch needs and writes them in as few requests as
  // can be, so programs reload their keyboard map once per batch.
  void prepare(std::span<const KeyRecord> records, std::unique_lock<std::mutex>& lock);
  void write_rows(std::vector<KeyCode> codes);
  void press(const Stroke& stroke, bool up);
  Target focus_target();
  bool answers_pings(::Window window);
  void close_epoch();
  std::chrono::milliseconds ping_wait(::Window target, std::size_t more) const;
  void read_answers();
  bool settled(std::uint64_t epoch) const;
  void restore_lent();

  Connection& c_;
  Clock& clock_;
  std::mutex typing_;  // one send at a time; taken before the connection's mutex
  int min_code_ = 0;
  int max_code_ = 0;
  int per_code_ = 0;
  std::vector<KeySym> map_;  // (max - min + 1) * per_code_, spare keycodes left empty
  // The keysyms of the map's first two levels and their keycodes (the lowest level, then the
  // lowest keycode), spare keycodes left out.
  std::unordered_map<KeySym, Stroke> keys_;
  std::optional<SpareKeys> spares_;
  KeyCode shift_ = 0;
  Atom wm_protocols_ = None;
  Atom net_wm_ping_ = None;
  std::optional<char16_t> pending_high_;
  std::optional<Stroke> held_;  // the stroke of the Unicode key down, until its key up
  // The records named by `expect`, and how many of them have been sent.
  std::vector<KeyRecord> expected_;
  std::size_t expected_sent_ = 0;
  // The target of the last epoch; while expected records are sent, it stands for their epochs.
  Target epoch_target_;
  bool expected_focus_known_ = false;

  // Epochs: the key events sent since the last ping belong to `epoch_`.
  std::uint64_t epoch_ = 1;
  std::size_t epoch_events_ = 0;
  bool epoch_spare_ = false;
  std::map<std::uint64_t, Pending> pending_;
  bool watching_root_ = false;
  // When, by the estimate, the target that does not answer pings has read its key events.
  ::Window drain_target_ = None;
  Clock::Monotonic drained_at_{};
  ::Window cached_focus_ = None;
  Target cached_target_;
};

}  // namespace qm::x11
