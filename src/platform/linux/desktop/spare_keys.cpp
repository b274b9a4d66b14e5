/*
 * Keeps a table in memory of the keysyms the spare keycodes carry and picks the slot a missing
 * keysym should take. A keysym is looked up with find; if it is absent, choose proposes a slot,
 * assign records it and returns the pair for the keyboard map, and used notes a key event. The
 * epochs and use counts left by assign and used decide what a later choose may replace.
 */
#include "platform/linux/desktop/spare_keys.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace qm::x11 {

// levels may be at most 2, since each Key has room for two entries and the loops index them up to
// levels_.
SpareKeys::SpareKeys(std::vector<Code> codes, int levels, LetterPair letter_pair)
    : levels_(levels), letter_pair_(std::move(letter_pair)) {
  for (const Code code : codes) codes_.push_back(Key{.code = code});
}

SpareKeys::Key* SpareKeys::key(Code code) {
  for (Key& k : codes_) {
    if (k.code == code) return &k;
  }
  return nullptr;
}

// row writes a lone keysym on both levels, so an equal pair means an empty shifted level: (a, a)
// is stored as a and 0.
void SpareKeys::adopt(Code code, Sym plain, Sym shifted) {
  Key* k = key(code);
  if (k == nullptr) return;
  k->levels[0].sym = plain;
  k->levels[1].sym = (levels_ > 1 && shifted != plain) ? shifted : 0;
}

std::optional<SpareKeys::Slot> SpareKeys::find(Sym sym) const {
  // Empty levels hold 0, so a search for 0 would otherwise match a free slot.
  if (sym == 0) return std::nullopt;
  for (const Key& k : codes_) {
    for (int level = 0; level < levels_; ++level) {
      if (k.levels[level].sym == sym) return Slot{k.code, level};
    }
  }
  return std::nullopt;
}

std::optional<SpareKeys::Slot> SpareKeys::choose(Sym sym, const Settled& settled,
                                                 std::optional<Code> held,
                                                 std::span<const Sym> keep,
                                                 const NextUse& next_use) const {
  std::optional<Slot> best;
  // Empty slots first (plain before shifted), then the one typed last, then the least recently
  // used.
  std::tuple<bool, std::size_t, std::uint64_t, int> best_rank{};
  for (const Key& k : codes_) {
    if (held && *held == k.code) continue;
    for (int level = 0; level < levels_; ++level) {
      const Entry& entry = k.levels[level];
      // The shifted level is filled once the plain one is.
      if (level == 1 && k.levels[0].sym == 0) continue;
      // A key event carries a keycode, not a keysym: replacing the keysym before the program reads
      // the event would change a character already typed.
      if (entry.sym != 0 && !settled(entry.epoch)) continue;
      if (entry.sym != 0 && std::find(keep.begin(), keep.end(), entry.sym) != keep.end()) continue;
      const Sym plain = level == 0 ? sym : k.levels[0].sym;
      const Sym shifted = level == 1 ? sym : k.levels[1].sym;
      if (shifted != 0 && letter_pair_ && letter_pair_(plain, shifted)) continue;
      const std::size_t next = entry.sym != 0 && next_use ? next_use(entry.sym) : kNever;
      // The smallest rank wins. kNever - next makes a distant use small: a keysym due in 10
      // strokes is replaced before one due in 3, and one with no further use gives 0.
      const std::tuple<bool, std::size_t, std::uint64_t, int> rank{entry.sym != 0, kNever - next,
                                                                   entry.last_use, level};
      if (!best || rank < best_rank) {
        best = Slot{k.code, level};
        best_rank = rank;
      }
    }
  }
  return best;
}

SpareKeys::Sym SpareKeys::at(Slot slot) const {
  for (const Key& k : codes_) {
    if (k.code == slot.code) return k.levels[static_cast<std::size_t>(slot.level)].sym;
  }
  return 0;
}

std::array<SpareKeys::Sym, 2> SpareKeys::assign(Slot slot, Sym sym) {
  Key* k = key(slot.code);
  if (k == nullptr) return {0, 0};
  Entry& entry = k->levels[static_cast<std::size_t>(slot.level)];
  entry.sym = sym;
  // No key event has been sent with the new keysym yet, so the old epoch no longer applies.
  entry.epoch = 0;
  entry.last_use = ++uses_;
  k->assigned = true;
  return row(slot.code);
}

std::array<SpareKeys::Sym, 2> SpareKeys::row(Code code) const {
  for (const Key& k : codes_) {
    if (k.code != code) continue;
    // A keycode with one keysym carries it on both levels.
    const Sym plain = k.levels[0].sym;
    const Sym shifted = k.levels[1].sym;
    return {plain, shifted != 0 ? shifted : plain};
  }
  return {0, 0};
}

void SpareKeys::used(Slot slot, std::uint64_t epoch) {
  Key* k = key(slot.code);
  if (k == nullptr) return;
  Entry& entry = k->levels[static_cast<std::size_t>(slot.level)];
  entry.epoch = epoch;
  entry.last_use = ++uses_;
}

std::vector<SpareKeys::Code> SpareKeys::assigned_codes() const {
  std::vector<Code> codes;
  for (const Key& k : codes_) {
    if (k.assigned) codes.push_back(k.code);
  }
  return codes;
}

// Adopted keysyms count as well as assigned ones.
std::size_t SpareKeys::borrowed() const {
  std::size_t count = 0;
  for (const Key& k : codes_) {
    for (int level = 0; level < levels_; ++level) count += k.levels[level].sym != 0 ? 1 : 0;
  }
  return count;
}

}  // namespace qm::x11
