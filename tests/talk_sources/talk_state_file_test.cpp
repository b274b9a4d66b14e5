/*
 * Covers the JSON text that says whether talking is going on, and the file that publishes it.
 * set_talk_state writes only when the value differs from the last one published, while
 * write_talk_state always tries, first through a temporary file and a rename, then directly. The
 * fixture supplies the folder, the environment and the clock, so both the contents and the time
 * spent on retries can be checked exactly.
 */
#include "talk_sources/talk_state_file.h"

#include <gtest/gtest.h>

#include "focus_typing/focus_fixture.h"
#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace qm::test {
namespace {

Clock::Wall wall_ms(long long ms) {
  return Clock::Wall(std::chrono::milliseconds(ms));
}

// The fraction is padded to three digits, so 5 ms reads .005 and a whole second .000. A time
// before 1970 becomes 0.000.
TEST(TalkStateJson, ExactTextWithThreeDecimals) {
  EXPECT_EQ(talk_state_json(true, wall_ms(1'760'000'000'005), 4321),
            R"({"talking":true,"changed_at":1760000000.005,"pid":4321})");
  EXPECT_EQ(talk_state_json(false, wall_ms(1'760'000'001'000), 7),
            R"({"talking":false,"changed_at":1760000001.000,"pid":7})");
  EXPECT_EQ(talk_state_json(false, wall_ms(-5'000), 7),
            R"({"talking":false,"changed_at":0.000,"pid":7})");
  // Nanoseconds are rounded to the nearest thousandth.
  const auto wall =
      Clock::Wall(std::chrono::seconds(1'760'000'000) + std::chrono::microseconds(1'600));
  // 1600 microseconds are 1.6 ms, which rounds to .002; cutting off would give .001.
  EXPECT_EQ(talk_state_json(true, wall, 1),
            R"({"talking":true,"changed_at":1760000000.002,"pid":1})");
}

class TalkState : public FocusFixture {
 protected:
  TalkState() { env.set("LOCALAPPDATA", folder.str()); }
  std::filesystem::path file() const { return folder.path() / "Quillomead" / "talk-state.json"; }
  std::string written() const { return read_bytes(file()); }
  std::string expected(bool talking) const {
    // Uses the clock's present time, so the result matches a file only if the clock has not moved
    // since that write began.
    return talk_state_json(talking, clock.wall_now(), kSelf);
  }

  TempFolder folder;
  FakeEnv env;
  TalkStateFile talk{env, clock, state, desktop};
};

TEST_F(TalkState, WritesOnlyWhenThePublishedValueChanges) {
  talk.set_talk_state(false);  // already false: nothing written
  EXPECT_FALSE(std::filesystem::exists(file()));
  // The release time is stamped even though no file was written; while talking it is 0.
  EXPECT_GE(state.talk_release_time.load(), 1u);

  talk.set_talk_state(true);
  EXPECT_EQ(written(), expected(true));
  EXPECT_EQ(state.talk_release_time.load(), 0u);
  EXPECT_TRUE(talk.talk_state_published.load());
  clock.advance(1s);
  talk.set_talk_state(true);  // unchanged: the file keeps the first time
  EXPECT_EQ(written(), talk_state_json(true, clock.wall_now() - 1s, kSelf));

  clock.advance(1s);
  talk.set_talk_state(false);
  EXPECT_EQ(written(), expected(false));
  EXPECT_GE(state.talk_release_time.load(), 1u);
  clock.advance(1s);
  talk.set_talk_state(true);
  EXPECT_EQ(written(), expected(true));
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
}

TEST_F(TalkState, AFailedWriteIsTriedAgainByTheNextCall) {
  env.unset("LOCALAPPDATA");
  EXPECT_EQ(talk.write_talk_state(true).error().message, "LOCALAPPDATA is not set");
  talk.set_talk_state(true);
  // The flag records what was really published. As it stays false after the failure, a later call
  // with false has nothing to do, and the next one with true still counts as a change and writes.
  EXPECT_FALSE(talk.talk_state_published.load());
  talk.set_talk_state(false);  // matches the flag: no write
  env.set("LOCALAPPDATA", folder.str());
  talk.set_talk_state(false);
  EXPECT_FALSE(std::filesystem::exists(file()));
  talk.set_talk_state(true);
  EXPECT_EQ(written(), expected(true));
}

TEST_F(TalkState, AFolderThatCannotBeMadeFailsWithTheSystemsText) {
  // A plain file stands where the parent folder should be, so no folder can be created below it.
  write_bytes(folder.path() / "blocker", "a file");
  env.set("LOCALAPPDATA", (folder.path() / "blocker").string());
  const auto status = talk.write_talk_state(false);
  ASSERT_FALSE(status.ok());
  EXPECT_FALSE(status.error().message.empty());
}

TEST_F(TalkState, FiveFailedRenamesThenOneDirectWrite) {
  // A folder where the file should be: every rename and the direct write fail.
  std::filesystem::create_directories(file() / "held");
  const auto start = clock.now();
  const auto status = talk.write_talk_state(true);
  ASSERT_FALSE(status.ok());
  // Five attempts cost 20 ms each, 100 ms in all, before the direct write is tried.
  EXPECT_EQ(ms_since(start), 5 * 20);
  const std::string& text = status.error().message;
  EXPECT_EQ(text.rfind("talk-state.json: ", 0), 0u) << text;
  // The message joins two errors with a semicolon, the rename's and then the direct write's, and
  // each starts with the file name.
  EXPECT_NE(text.find("; talk-state.json: "), std::string::npos) << text;
}

TEST_F(TalkState, ATemporaryFileThatCannotBeWrittenFallsBackToTheDirectWrite) {
  // A folder has taken the temporary file's name, so all five attempts fail and use up their 100
  // ms. The target itself is free, and the direct write succeeds.
  std::filesystem::create_directories(folder.path() / "Quillomead" / "talk-state.json.tmp");
  const auto start = clock.now();
  const std::string text = expected(true);  // the time of the write's start, for every try
  EXPECT_TRUE(talk.write_talk_state(true).ok());
  EXPECT_EQ(ms_since(start), 100);
  EXPECT_EQ(written(), text);
}

TEST_F(TalkState, ReplacesAnOldFile) {
  write_bytes(file(), R"({"talking":true,"changed_at":1.000,"pid":1})");
  EXPECT_TRUE(talk.write_talk_state(false).ok());
  EXPECT_EQ(written(), expected(false));
}

}  // namespace
}  // namespace qm::test
