// Synthetic key presses and the state of the keys and mouse buttons the user holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qm {

// The keys that key records name besides text. The values are the Windows virtual-key codes.
enum class VirtualKey : std::uint16_t {
  Enter = 0x0D,
  Control = 0x11,
  C = 0x43,
  Unassigned = 0xE8,  // a code no key carries; pressing it keeps the Start menu shut
};

// One key going down or up: a UTF-16 code unit typed as text, or a virtual key.
struct KeyRecord {
  enum class Kind : std::uint8_t { Unicode, Virtual };
  Kind kind = Kind::Unicode;
  std::uint16_t code = 0;  // the UTF-16 unit, or the VirtualKey value
  bool up = false;

  static KeyRecord unicode(char16_t unit, bool up) { return {Kind::Unicode, unit, up}; }
  static KeyRecord key(VirtualKey key, bool up) {
    return {Kind::Virtual, static_cast<std::uint16_t>(key), up};
  }
  friend bool operator==(const KeyRecord&, const KeyRecord&) = default;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Hands the records to the system in one call; answers how many it accepted.
  virtual std::size_t send(std::span<const KeyRecord> records) = 0;
  // Names the records that the next calls of `send` will carry, in order, before the first of
  // them, so that the keyboard can get ready for all of them at once. Sends nothing. A call of
  // `send` with other records, or an empty list here, ends the expectation.
  virtual void expect(std::span<const KeyRecord> records) { (void)records; }
};

// Inputs whose held state is read.
enum class InputKey {
  LeftButton,
  RightButton,
  MiddleButton,
  Alt,
  Tab,
  Shift,
  Control,
  LeftWin,
  RightWin,
};

class KeyStates {
 public:
  virtual ~KeyStates() = default;
  // Whether the input is held down at this moment.
  virtual bool is_down(InputKey key) = 0;
  // Whether any of the inputs is held: asked in their order, stopping at the first held one. A
  // system that reads every key's state in one question answers with one.
  virtual bool any_down(std::span<const InputKey> keys) {
    return std::ranges::any_of(keys, [this](InputKey key) { return is_down(key); });
  }
};

}  // namespace qm
