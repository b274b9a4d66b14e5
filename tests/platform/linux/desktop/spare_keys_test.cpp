// Which spare keycode a character is lent: never one whose key events are still unread.
#include "platform/linux/desktop/spare_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace qm::x11 {
namespace {

using Slot = SpareKeys::Slot;

// Epochs in `unread` have not been read yet.
SpareKeys::Settled read_except(std::set<std::uint64_t> unread) {
  return [unread](std::uint64_t epoch) { return !unread.contains(epoch); };
}

TEST(SpareKeys, PlainLevelsFirstThenShiftedThenTheLeastRecentlyUsedReadOne) {
  SpareKeys keys({200, 201}, 2, nullptr);
  const auto all_read = read_except({});
  std::vector<Slot> given;
  for (SpareKeys::Sym sym = 1; sym <= 4; ++sym) {
    const auto slot = keys.choose(0x1000000 + sym, all_read, std::nullopt);
    ASSERT_TRUE(slot);
    keys.assign(*slot, 0x1000000 + sym);
    keys.used(*slot, sym);
    given.push_back(*slot);
  }
  EXPECT_EQ(given, (std::vector<Slot>{{200, 0}, {201, 0}, {200, 1}, {201, 1}}));
  EXPECT_EQ(keys.find(0x1000003), (Slot{200, 1}));
  EXPECT_EQ(keys.borrowed(), 4u);

  // A keysym the batch still needs keeps its slot.
  EXPECT_EQ(keys.choose(0x1000009, all_read, std::nullopt), (Slot{200, 0}));
  const std::vector<SpareKeys::Sym> needed = {0x1000001};
  EXPECT_EQ(keys.choose(0x1000009, all_read, std::nullopt, needed), (Slot{201, 0}));
  // Epoch 1 (on 200, plain) is unread: the least recently used read slot is 201 plain.
  EXPECT_EQ(keys.choose(0x1000009, read_except({1}), std::nullopt), (Slot{201, 0}));
  // All unread: none, and the caller waits.
  EXPECT_EQ(keys.choose(0x1000009, read_except({1, 2, 3, 4}), std::nullopt), std::nullopt);
  // A key that is down keeps its keycode.
  EXPECT_EQ(keys.choose(0x1000009, read_except({2, 3, 4}), SpareKeys::Code{200}), std::nullopt);
}

// With the keysyms to come known, a keysym gets the read slot whose keysym is typed last (or not
// at all), not the least recently used one, which may be typed next.
TEST(SpareKeys, TheReadSlotWhoseKeysymIsTypedLastIsGivenAway) {
  constexpr SpareKeys::Sym kX = 0x1000410, kY = 0x1000411, kZ = 0x1000412, kNew = 0x1000413;
  SpareKeys keys({200, 201, 202}, 1, nullptr);
  const auto all_read = read_except({});
  std::uint64_t epoch = 0;
  for (const auto sym : {kX, kY, kZ}) {
    const auto slot = keys.choose(sym, all_read, std::nullopt);
    ASSERT_TRUE(slot);
    keys.assign(*slot, sym);
    keys.used(*slot, ++epoch);
  }
  EXPECT_EQ(keys.at({201, 0}), kY);
  EXPECT_EQ(keys.slots(), 3u);
  // Least recently used: X's keycode.
  EXPECT_EQ(keys.choose(kNew, all_read, std::nullopt), (Slot{200, 0}));
  const auto typed_at = [](std::map<SpareKeys::Sym, std::size_t> at) {
    return [at](SpareKeys::Sym sym) {
      const auto found = at.find(sym);
      return found == at.end() ? SpareKeys::kNever : found->second;
    };
  };
  // X is typed next, Z later, Y last.
  EXPECT_EQ(keys.choose(kNew, all_read, std::nullopt, {}, typed_at({{kX, 0}, {kZ, 5}, {kY, 9}})),
            (Slot{201, 0}));
  // Y is not typed again.
  EXPECT_EQ(keys.choose(kNew, all_read, std::nullopt, {}, typed_at({{kX, 0}, {kZ, 5}})),
            (Slot{201, 0}));
  // Y's key events are unread: Z, typed after X.
  EXPECT_EQ(keys.choose(kNew, read_except({2}), std::nullopt, {}, typed_at({{kX, 0}, {kZ, 5}})),
            (Slot{202, 0}));
}

TEST(SpareKeys, AKeycodeWithOneKeysymCarriesItOnBothLevelsAndLetterPairsAreKeptApart) {
  // Pretend 0x61 and 0x41 are a letter and its capital.
  SpareKeys keys({200, 201}, 2,
                 [](SpareKeys::Sym a, SpareKeys::Sym b) { return a == 0x61 && b == 0x41; });
  const auto all_read = read_except({});
  const auto first = keys.choose(0x61, all_read, std::nullopt);
  ASSERT_EQ(first, (Slot{200, 0}));
  EXPECT_EQ(keys.assign(*first, 0x61), (std::array<SpareKeys::Sym, 2>{0x61, 0x61}));
  const auto second = keys.choose(0x62, all_read, std::nullopt);
  ASSERT_EQ(second, (Slot{201, 0}));
  keys.assign(*second, 0x62);
  // The capital does not go above its small letter.
  const auto capital = keys.choose(0x41, all_read, std::nullopt);
  ASSERT_EQ(capital, (Slot{201, 1}));
  EXPECT_EQ(keys.assign(*capital, 0x41), (std::array<SpareKeys::Sym, 2>{0x62, 0x41}));
}

TEST(SpareKeys, AdoptedKeysymsAreFoundAndOnlyAssignedKeycodesAreGivenBack) {
  SpareKeys keys({200, 201}, 2, nullptr);
  keys.adopt(201, 0x1000416, 0x1000416);
  EXPECT_EQ(keys.find(0x1000416), (Slot{201, 0}));
  EXPECT_EQ(keys.borrowed(), 1u);
  EXPECT_TRUE(keys.assigned_codes().empty());
  const auto slot = keys.choose(0x1000417, read_except({}), std::nullopt);
  ASSERT_EQ(slot, (Slot{200, 0}));
  keys.assign(*slot, 0x1000417);
  EXPECT_EQ(keys.assigned_codes(), std::vector<SpareKeys::Code>{200});
}

}  // namespace
}  // namespace qm::x11
