// The Windows audio backend's process tree, from a real Toolhelp snapshot. (Core Audio's session
// enumeration is not in Wine; the passes' rules are tested with in-memory sessions.)
#include <gtest/gtest.h>
#include <windows.h>

#include "child_process.h"
#include "mute_others/process_tree.h"
#include "platform/audio_sessions.h"

namespace qm {
namespace {

TEST(Win32AudioSessions, AChildOfTheProgramIsInItsOwnTree) {
  test::ChildProcess child(test::own_folder() / L"win32_test_helper.exe",
                           {L"hold", L"Local\\QuillomeadAudioTreeTest"}, {.keep_stdin_open = true});
  ASSERT_TRUE(child.started());
  const ProcessId own = GetCurrentProcessId();
  const auto parents = system_audio_sessions().process_parents();
  ASSERT_TRUE(parents.contains(child.pid()) && parents.contains(own));
  EXPECT_EQ(parents.at(child.pid()), own);
  const auto tree = own_process_tree(own, parents);
  EXPECT_TRUE(tree.contains(child.pid()));
  EXPECT_FALSE(tree.contains(parents.at(own)));  // the program's own parent is not its own
}

}  // namespace
}  // namespace qm
