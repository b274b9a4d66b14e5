// Key presses through XTest. A character the keyboard map lacks is typed through a spare keycode
// that is given its keysym for the while; the spare keycodes get their empty mapping back once
// typing has been idle for a moment (programs read the map lazily, so it must outlive the keys).
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/keyboard.h"
#include "platform/linux/x11/x11_connection.h"

namespace qm::x11 {

inline constexpr std::chrono::milliseconds kSpareKeyRestoreDelay{500};
// A spare keycode gets another keysym only this long after its last key press, so the program
// that received that press has read it with the keysym it was sent with.
inline constexpr std::chrono::milliseconds kSpareKeyReuseAge{150};

class X11Keyboard final : public Keyboard {
 public:
  explicit X11Keyboard(Connection& connection);
  ~X11Keyboard() override;
  X11Keyboard(const X11Keyboard&) = delete;
  X11Keyboard& operator=(const X11Keyboard&) = delete;

  std::size_t send(std::span<const KeyRecord> records) override;

  // Gives every borrowed spare keycode its empty mapping back now.
  void restore_spare_keys();
  std::size_t borrowed_keys();

 private:
  struct Stroke {
    KeyCode code = 0;
    bool shift = false;
  };
  void load_map();
  std::optional<Stroke> stroke_for(KeySym sym);
  std::optional<Stroke> borrow_spare(KeySym sym);
  void press(const Stroke& stroke, bool up);
  void restore_locked();
  void restorer(std::stop_token stop);

  Connection& c_;
  int min_code_ = 0;
  int max_code_ = 0;
  int per_code_ = 0;
  std::vector<KeySym> map_;  // (max - min + 1) * per_code_
  std::vector<KeyCode> spares_;
  std::map<KeySym, KeyCode> borrowed_;
  std::map<KeyCode, std::chrono::steady_clock::time_point> last_use_;
  KeyCode shift_ = 0;
  std::optional<char16_t> pending_high_;
  std::optional<Stroke> held_;  // the stroke of the Unicode key down, until its key up
  std::chrono::steady_clock::time_point last_send_{};
  std::condition_variable_any restore_wake_;
  std::jthread restore_thread_;
};

}  // namespace qm::x11
