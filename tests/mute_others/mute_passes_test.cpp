/*
 * Runs whole mute and restore passes of MuteOthers over fake audio sessions and a real file in a
 * temporary folder. A mute pass silences other programs and remembers them by instance and by
 * session identifier, in memory and in the file; a restore pass unmutes what is remembered and
 * forgets what it has dealt with. The tests check the returned count, the sessions, the two lists
 * and the file's text after each pass. The count covers only sessions that the pass itself
 * switched, not those it adopted or dropped.
 */
#include <gtest/gtest.h>

#include "mute_others/fake_audio_sessions.h"
#include "mute_others/mute_others.h"
#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/portable_files.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;
constexpr ProcessId kOwn = 100;

class MutePasses : public ::testing::Test {
 protected:
  // The members are built before this body runs, so mute_ already exists when LOCALAPPDATA is set.
  // The tests therefore depend on MuteOthers reading the folder at a pass and not in its
  // constructor.
  MutePasses() {
    env_.set("LOCALAPPDATA", temp_.str());
    // Each entry maps a process to its parent. 101 and 102 descend from kOwn; 200 to 202 only
    // share its parent 1, which does not make them part of its tree.
    audio_.parents = {{kOwn, 1}, {101, kOwn}, {102, 101}, {200, 1}, {201, 1}, {202, 1}};
  }

  std::filesystem::path file() const {
    return temp_.path() / "Quillomead" / "muted-by-quillomead.txt";
  }
  std::string file_text() const {
    return std::filesystem::exists(file()) ? test::read_bytes(file()) : "<none>";
  }
  void expect_remembered(const Ids& instances, const Ids& sessions) {
    expect_remembered(mute_, instances, sessions);
  }
  static void expect_remembered(MuteOthers& mute, const Ids& instances, const Ids& sessions) {
    const auto ids = mute.remembered();
    EXPECT_EQ(ids.instances, instances);
    EXPECT_EQ(ids.sessions, sessions);
  }

  test::TempFolder temp_;
  test::FakeEnv env_;
  test::PortableFiles files_;
  test::FakeAudioSessions audio_;
  // Declared last, so that everything handed to it is built earlier and destroyed later.
  MuteOthers mute_{audio_, env_, files_, kOwn};
};

TEST_F(MutePasses, MutesOtherProgramsAndRestoresThem) {
  auto& player = audio_.add({.instance_id = "i-player", .session_id = "player", .process_id = 200});
  auto& game = audio_.add({.instance_id = "i-game", .process_id = 201});  // no session identifier
  EXPECT_EQ(mute_.run_mute_pass(), 2u);
  EXPECT_TRUE(player.muted && game.muted);
  // Instance identifiers come first, one to a line, then the session identifiers behind "app" and
  // a tab. The game has no session identifier and so gets only its instance line.
  EXPECT_EQ(file_text(), "i-player\ni-game\napp\tplayer");

  EXPECT_EQ(mute_.run_restore_pass(), 2u);
  EXPECT_FALSE(player.muted || game.muted);
  EXPECT_EQ(file_text(), "<none>");
  expect_remembered({}, {});
}

TEST_F(MutePasses, LeavesItsOwnTreeAndWhatOthersMutedAlone) {
  auto& own = audio_.add({.instance_id = "own", .process_id = kOwn});
  // 102 reaches kOwn through 101, so the parents must be followed more than one step.
  auto& grandchild = audio_.add({.instance_id = "grandchild", .process_id = 102});
  auto& by_user =
      audio_.add({.instance_id = "by-user", .session_id = "u", .process_id = 200, .muted = true});
  auto& other = audio_.add({.instance_id = "other", .process_id = 201});
  // Process 0 has no entry among the parents; such a session counts as another program's and is
  // muted.
  auto& unknown = audio_.add({.instance_id = "unknown", .process_id = 0});
  EXPECT_EQ(mute_.run_mute_pass(), 2u);
  EXPECT_EQ(own.mute_calls + grandchild.mute_calls + by_user.mute_calls, 0);
  EXPECT_TRUE(other.muted && unknown.muted);

  EXPECT_EQ(mute_.run_restore_pass(), 2u);
  EXPECT_TRUE(by_user.muted);  // still as the user left it
  EXPECT_EQ(by_user.mute_calls, 0);
}

TEST_F(MutePasses, ASecondMuteFindsItsSessionsAndLeavesTheFileAlone) {
  audio_.add({.instance_id = "i", .session_id = "s", .process_id = 200});
  ASSERT_EQ(mute_.run_mute_pass(), 1u);
  // Overwrites the file so that any later write by the pass would show. The lists checked below
  // also prove that the pass did not read the marker back in.
  test::write_bytes(file(), "marker");
  EXPECT_EQ(mute_.run_mute_pass(), 0u);
  EXPECT_EQ(file_text(), "marker");
  expect_remembered({"i"}, {"s"});
}

TEST_F(MutePasses, AnUnmuteWithNothingRememberedListsNothingAndLeavesTheFile) {
  audio_.add({.instance_id = "i", .process_id = 200, .muted = true});
  test::write_bytes(file(), "marker");
  EXPECT_EQ(mute_.run_restore_pass(), 0u);
  EXPECT_EQ(audio_.listings, 0);
  EXPECT_EQ(file_text(), "marker");
}

TEST_F(MutePasses, ASessionTheUserUnmutedDuringTheTalkIsForgotten) {
  auto& player = audio_.add({.instance_id = "i", .session_id = "s", .process_id = 200});
  ASSERT_EQ(mute_.run_mute_pass(), 1u);
  player.muted = false;
  EXPECT_EQ(mute_.run_restore_pass(), 0u);
  // The one call is from the mute pass. The restore saw the session unmuted and did not set it
  // again.
  EXPECT_EQ(player.mute_calls, 1);
  expect_remembered({}, {});
  EXPECT_EQ(file_text(), "<none>");
}

// A program that starts again gets a new instance identifier, so only the session identifier
// "player" can link run-2 to run-1.
TEST_F(MutePasses, AClosedProgramStaysRememberedAndIsAdoptedWhenItComesBackMuted) {
  audio_.add({.instance_id = "run-1", .session_id = "player", .process_id = 200});
  ASSERT_EQ(mute_.run_mute_pass(), 1u);
  audio_.remove("run-1");
  EXPECT_EQ(mute_.run_restore_pass(), 0u);
  expect_remembered({}, {"player"});  // the gone instance is dropped
  EXPECT_EQ(file_text(), "app\tplayer");

  auto& again = audio_.add(
      {.instance_id = "run-2", .session_id = "player", .process_id = 202, .muted = true});
  auto& stranger =
      audio_.add({.instance_id = "x", .session_id = "other", .process_id = 201, .muted = true});
  // run-2 is already muted and its session identifier is remembered, so the pass takes it over for
  // the next restore. The stranger is muted too but matches nothing, so it stays as it is.
  EXPECT_EQ(mute_.run_mute_pass(), 0u);  // adopted, not counted
  expect_remembered({"run-2"}, {"player"});
  EXPECT_EQ(file_text(), "run-2\napp\tplayer");
  EXPECT_EQ(mute_.run_restore_pass(), 1u);
  EXPECT_FALSE(again.muted);
  EXPECT_TRUE(stranger.muted);
  EXPECT_EQ(file_text(), "<none>");
}

// When GetMute fails, the session is never switched; only a remembered session identifier gets it
// into the list. When SetMute fails, the session was tried once and is not remembered, as nothing
// was muted.
TEST_F(MutePasses, ASessionThatCannotBeAskedIsAdoptedOnlyWhenItsProgramIsRemembered) {
  audio_.add({.instance_id = "before", .session_id = "player", .process_id = 200});
  ASSERT_EQ(mute_.run_mute_pass(), 1u);
  auto& remembered = audio_.add(
      {.instance_id = "r", .session_id = "player", .process_id = 201, .get_mute_fails = true});
  auto& strange = audio_.add(
      {.instance_id = "s", .session_id = "other", .process_id = 202, .get_mute_fails = true});
  auto& stuck = audio_.add(
      {.instance_id = "t", .session_id = "stuck", .process_id = 202, .set_mute_fails = true});
  EXPECT_EQ(mute_.run_mute_pass(), 0u);
  EXPECT_EQ(remembered.mute_calls + strange.mute_calls, 0);
  EXPECT_EQ(stuck.mute_calls, 1);
  expect_remembered({"before", "r"}, {"player"});
}

TEST_F(MutePasses, AFailedListingMutesNothingAndLeavesTheFile) {
  audio_.add({.instance_id = "i", .process_id = 200});
  audio_.listing_fails = true;
  EXPECT_EQ(mute_.run_mute_pass(), 0u);
  EXPECT_EQ(file_text(), "<none>");
}

// The restore keeps what it could not give back: an unmute that failed, or sessions that a failed
// listing did not reach. Only sessions found gone are dropped.
TEST_F(MutePasses, WhatTheRestoreCouldNotUnmuteStaysRememberedAndInTheFile) {
  auto& stuck = audio_.add({.instance_id = "stuck", .process_id = 200});  // no session identifier
  auto& fine = audio_.add({.instance_id = "fine", .session_id = "f", .process_id = 201});
  ASSERT_EQ(mute_.run_mute_pass(), 2u);
  stuck.set_mute_fails = true;
  EXPECT_EQ(mute_.run_restore_pass(), 1u);
  EXPECT_FALSE(fine.muted);
  // The session identifier "f" went with its unmuted session, and the stuck one never had any, so
  // the second list is empty.
  expect_remembered({"stuck"}, {});
  EXPECT_EQ(file_text(), "stuck");

  stuck.set_mute_fails = false;
  EXPECT_EQ(mute_.run_restore_pass(), 1u);
  EXPECT_FALSE(stuck.muted);
  EXPECT_EQ(file_text(), "<none>");
}

// A failed listing says nothing about which sessions are gone, so nothing may be dropped. The next
// restore then still finds both.
TEST_F(MutePasses, AFailedListingAtRestoreKeepsEverySessionRemembered) {
  auto& a = audio_.add({.instance_id = "a", .process_id = 200});
  auto& b = audio_.add({.instance_id = "b", .session_id = "sb", .process_id = 201});
  ASSERT_EQ(mute_.run_mute_pass(), 2u);
  audio_.listing_fails = true;
  EXPECT_EQ(mute_.run_restore_pass(), 0u);
  expect_remembered({"a", "b"}, {"sb"});
  EXPECT_EQ(file_text(), "a\nb\napp\tsb");

  audio_.listing_fails = false;
  EXPECT_EQ(mute_.run_restore_pass(), 2u);
  EXPECT_FALSE(a.muted || b.muted);
}

TEST_F(MutePasses, AWorkerThatCannotStartOrEndsAbnormallyAnswersZeroAndKeepsTheLists) {
  bool threads = true;
  // Stands in for the starter of the worker thread: it answers false without running the body
  // while `threads` is false.
  MuteOthers mute{audio_, env_, files_, kOwn, [&threads](const std::function<void()>& body) {
                    return threads && run_on_new_thread(body);
                  }};
  auto& player = audio_.add({.instance_id = "i", .session_id = "s", .process_id = 200});
  ASSERT_EQ(mute.run_mute_pass(), 1u);
  // Gives the failing mute passes something to mute, so that their 0 means failure and not an idle
  // pass.
  auto& late = audio_.add({.instance_id = "late", .process_id = 201});

  threads = false;
  EXPECT_EQ(mute.run_mute_pass(), 0u);
  EXPECT_EQ(mute.run_restore_pass(), 0u);
  threads = true;
  // The listing now throws on the worker thread. The exception must end there and become a 0,
  // since one that leaves a thread's function ends the process.
  audio_.listing_throws = true;
  EXPECT_EQ(mute.run_mute_pass(), 0u);
  EXPECT_EQ(mute.run_restore_pass(), 0u);

  EXPECT_TRUE(player.muted);
  EXPECT_FALSE(late.muted);
  expect_remembered(mute, {"i"}, {"s"});
  EXPECT_EQ(file_text(), "i\napp\ts");
  audio_.listing_throws = false;
  EXPECT_EQ(mute.run_restore_pass(), 1u);
  EXPECT_FALSE(player.muted);
}

TEST_F(MutePasses, WithoutADataFolderThePassesWorkInMemory) {
  const test::FakeEnv no_folder;
  MuteOthers mute{audio_, no_folder, files_, kOwn};
  auto& player = audio_.add({.instance_id = "i", .session_id = "s", .process_id = 200});
  EXPECT_EQ(mute.run_mute_pass(), 1u);
  EXPECT_TRUE(player.muted);
  EXPECT_EQ(mute.run_restore_pass(), 1u);
  EXPECT_FALSE(player.muted);
  // No file may appear anywhere in the folder, as this environment does not name one.
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
}

TEST_F(MutePasses, StartUpRestoresWhatACrashedRunLeftMuted) {
  auto& a = audio_.add({.instance_id = "a", .session_id = "sa", .process_id = 200});
  auto& b = audio_.add({.instance_id = "b", .process_id = 201});
  {
    // Its lists end with it, so the next object can learn of the two sessions only from the file.
    // That includes b, which is known by its instance line alone.
    MuteOthers crashed{audio_, env_, files_, 300};
    ASSERT_EQ(crashed.run_mute_pass(), 2u);
  }  // ended without restoring
  MuteOthers next{audio_, env_, files_, kOwn};
  next.restore_muted_programs();
  EXPECT_FALSE(a.muted || b.muted);
  EXPECT_EQ(file_text(), "<none>");
  EXPECT_EQ(next.remembered().sessions, Ids{});
}

TEST_F(MutePasses, StartUpWithoutAnIdentifierRunsNoPass) {
  // A blank line, a line of white space and an "app" line with nothing after the tab: none yields
  // an identifier, so no session is listed and the file keeps its bytes.
  test::write_bytes(file(), "\n \r\napp\t\n");
  mute_.restore_muted_programs();
  EXPECT_EQ(audio_.listings, 0);
  EXPECT_EQ(file_text(), "\n \r\napp\t\n");
}

TEST_F(MutePasses, StartUpUsesTheGoodLinesOfADamagedFile) {
  auto& a = audio_.add({.instance_id = "a", .process_id = 200, .muted = true});
  audio_.add({.instance_id = "gone", .session_id = "g", .process_id = 201, .muted = true});
  // The middle line is not valid UTF-8 and is skipped without losing the lines around it. The file
  // names neither identifier of the session "gone".
  test::write_bytes(file(), "a\n\xff\xfe\napp\tnot-running");
  mute_.restore_muted_programs();
  EXPECT_FALSE(a.muted);
  // No session of "not-running" was found, so it is kept for a later return, as for a closed
  // program.
  expect_remembered({}, {"not-running"});
  EXPECT_EQ(file_text(), "app\tnot-running");
}

}  // namespace
}  // namespace qm
