#include "mute_others/process_tree.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// A chain own=100 -> 101 -> 102 -> ... -> 100+n: process 100+k is k generations below.
ProcessParents chain(int generations) {
  ProcessParents parents{{100, 1}};
  for (int k = 1; k <= generations; ++k) parents[100 + k] = 100 + k - 1;
  return parents;
}

TEST(OwnProcessTree, TakesDescendantsUpToTheEighthGeneration) {
  const auto tree = own_process_tree(100, chain(9));
  for (ProcessId k = 0; k <= 8; ++k) EXPECT_TRUE(tree.contains(100 + k)) << k;
  EXPECT_FALSE(tree.contains(109));  // the program is its 9th ancestor
  EXPECT_FALSE(tree.contains(1));    // the program's own parent
}

TEST(OwnProcessTree, StopsAtLoopsUnknownParentsAndZero) {
  const ProcessParents parents{
      {100, 1},   {200, 200},  // its own parent
      {300, 301}, {301, 300},  // a loop that never reaches the program
      {400, 0},   {401, 999},  // parent 0; a parent missing from the snapshot
      {0, 100},                // an unknown process is never taken
      {500, 100}, {501, 500},
  };
  EXPECT_EQ(own_process_tree(100, parents), (std::set<ProcessId>{100, 500, 501}));
}

TEST(OwnProcessTree, WithoutASnapshotHoldsOnlyTheProgram) {
  EXPECT_EQ(own_process_tree(100, {}), std::set<ProcessId>{100});
  EXPECT_TRUE(own_process_tree(0, chain(2)).empty());
}

}  // namespace
}  // namespace qm
