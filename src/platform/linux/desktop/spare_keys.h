// The spare keycodes (keycodes the keyboard map leaves empty) that typing lends to characters the
// map lacks, two keysyms on each (plain and with Shift). A keycode is given another keysym only
// when the program that got its last key events has read them (`settled`); until a later typing
// needs it, a keycode keeps what it was given.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace qm::x11 {

class SpareKeys {
 public:
  using Sym = unsigned long;  // an X keysym; 0 is none
  using Code = unsigned char;
  struct Slot {
    Code code = 0;
    int level = 0;  // 0 plain, 1 with Shift
    friend bool operator==(const Slot&, const Slot&) = default;
  };
  // Whether a keycode with `first` plain and `second` shifted would act as a letter with its
  // capital (CapsLock then picks the level): such a pair is never put on one keycode.
  using LetterPair = std::function<bool(Sym first, Sym second)>;
  // Whether the key events sent in `epoch` have been read; epoch 0 is "none sent".
  using Settled = std::function<bool(std::uint64_t epoch)>;
  // Where a keysym is typed next, counted in key strokes from now; kNever when it is not.
  using NextUse = std::function<std::size_t(Sym sym)>;
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);

  SpareKeys(std::vector<Code> codes, int levels, LetterPair letter_pair);

  // What a keycode carries already (a previous run's keysyms).
  void adopt(Code code, Sym plain, Sym shifted);
  std::optional<Slot> find(Sym sym) const;
  // The slot to give `sym`: an empty one, else, of those whose key events are settled, the one
  // whose keysym is typed last (by `next_use`; without it, or on a tie, the least recently used);
  // never on keycode `held` (a key that is down), never one that carries a keysym of `keep`.
  // nullopt when none is free yet.
  std::optional<Slot> choose(Sym sym, const Settled& settled, std::optional<Code> held,
                             std::span<const Sym> keep = {}, const NextUse& next_use = {}) const;
  // The keysym a slot carries (0: none).
  Sym at(Slot slot) const;
  // The keysyms a keycode carries as written into the map.
  std::array<Sym, 2> row(Code code) const;
  // Gives the slot `sym`; answers the keycode's two keysyms to write into the map.
  std::array<Sym, 2> assign(Slot slot, Sym sym);
  // A key event on the slot in `epoch`.
  void used(Slot slot, std::uint64_t epoch);
  // The keycodes given a keysym by `assign`.
  std::vector<Code> assigned_codes() const;
  std::size_t size() const { return codes_.size(); }
  // How many keysyms the spare keycodes hold at once.
  std::size_t slots() const { return codes_.size() * static_cast<std::size_t>(levels_); }
  std::size_t borrowed() const;

 private:
  struct Entry {
    Sym sym = 0;
    std::uint64_t epoch = 0;
    std::uint64_t last_use = 0;
  };
  struct Key {
    Code code = 0;
    std::array<Entry, 2> levels{};
    bool assigned = false;
  };
  Key* key(Code code);

  std::vector<Key> codes_;
  int levels_;
  LetterPair letter_pair_;
  std::uint64_t uses_ = 0;
};

}  // namespace qm::x11
