/*
 * Follows ownership through UniqueHandle with a fake handle type whose closes are recorded, then
 * repeats the basics with a real kernel event. The fake tests compare the whole list of closes, so
 * a missing, doubled or misplaced close fails them.
 */
#include "platform/win32/system/unique_handle.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm::win32 {
namespace {

// Handles that are plain numbers; every close is written down, and the close of 13 is refused.
std::vector<int> g_closed;

// Zero stands for no handle and only positive values are owned, which leaves negative values as a
// second kind of invalid handle.
struct CountedTraits {
  using Value = int;
  static Value none() noexcept { return 0; }
  static bool owns(Value value) noexcept { return value > 0; }
  static bool close(Value value) noexcept {
    g_closed.push_back(value);
    return value != 13;
  }
};
using Counted = UniqueHandle<CountedTraits>;

class UniqueHandleTest : public ::testing::Test {
 protected:
  // The list is global, so closes from an earlier test would otherwise show up in the next.
  void SetUp() override { g_closed.clear(); }
};

TEST_F(UniqueHandleTest, EachHandleIsLetGoExactlyOnceByWhoeverHoldsItLast) {
  {
    Counted first(7);
    Counted second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), 7);
    Counted third(8);
    third = std::move(second);  // 8 goes now, 7 with `third`
    EXPECT_EQ(g_closed, std::vector<int>{8});
    auto& same = third;
    third = std::move(same);  // to itself: nothing happens
    EXPECT_EQ(third.get(), 7);
    EXPECT_EQ(g_closed, std::vector<int>{8});
  }
  EXPECT_EQ(g_closed, (std::vector<int>{8, 7}));
}

TEST_F(UniqueHandleTest, ResetReleaseAndCloseLetGoAsTheySay) {
  Counted handle(5);
  handle.reset(6);
  EXPECT_EQ(g_closed, std::vector<int>{5});
  // Release hands 6 to the caller without closing it, which is why 6 is missing from the final
  // list.
  EXPECT_EQ(handle.release(), 6);
  EXPECT_FALSE(handle);
  handle.reset(13);
  EXPECT_FALSE(handle.close()) << "the system's refusal is the answer";
  // The handle is given up even when its close is refused, so 13 is not closed a second time.
  EXPECT_FALSE(handle);
  EXPECT_TRUE(handle.close()) << "nothing held: nothing to refuse";
  EXPECT_EQ(g_closed, (std::vector<int>{5, 13}));
}

TEST_F(UniqueHandleTest, AValueThatOwnsNothingIsNeverLetGo) {
  { const Counted negative(-1); }
  Counted handle;
  handle.reset(-4);
  // A value that owns nothing is stored as none(), so -4 reads back as 0.
  EXPECT_EQ(handle.get(), 0);
  EXPECT_TRUE(g_closed.empty());
}

bool is_open(HANDLE handle) {
  DWORD flags = 0;
  // The query fails for a handle that is no longer open, which makes it a harmless probe.
  return GetHandleInformation(handle, &flags) != FALSE;
}

TEST(KernelHandle, FailedOpensOwnNothingAndAnOwnedHandleIsClosedWithItsOwner) {
  EXPECT_FALSE(KernelHandle(nullptr));
  EXPECT_FALSE(KernelHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(KernelHandle(INVALID_HANDLE_VALUE).get(), nullptr);
  HANDLE raw = nullptr;
  {
    const KernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    raw = event.get();
    EXPECT_TRUE(is_open(raw));
  }
  EXPECT_FALSE(is_open(raw));
}

}  // namespace
}  // namespace qm::win32
