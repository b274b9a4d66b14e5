/*
 * Checks the log of stamped text lines: how text is cleaned and cut, how lines are appended, how
 * old content is trimmed to 500 lines, and what happens when the file or its folder is unusable.
 * The fixture points LOCALAPPDATA at a temporary folder and fixes the wall clock, so tests can
 * compare the file's exact bytes after calling append.
 */
#include "talk_sources/press_log.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/fake_clock.h"
#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

struct PressLogFixture : ::testing::Test {
  test::TempFolder folder;
  test::FakeEnv env;
  test::FakeClock clock;
  PressLog log{env, clock};
  std::filesystem::path file = folder.path() / "Quillomead" / "press-log.txt";

  PressLogFixture() {
    // The log is already constructed when this runs, so it has to look the variable up later, when
    // it appends. The test that unsets the variable depends on that too.
    env.set("LOCALAPPDATA", folder.str());
    clock.set_wall_ms(1760000000123);
  }
  std::string contents() const { return test::read_bytes(file); }
};

TEST_F(PressLogFixture, TextIsCleanedAndCutByScalars) {
  const std::string han(300, 'x');
  std::string wide;  // 300 characters of three bytes each
  for (int i = 0; i < 300; ++i) wide += "\xE4\xB8\x96";
  // Each control character becomes one space, including U+0085, which takes two bytes. The literal
  // is split before "e" because "\x85e" would be read as a single escape. The limit is 300
  // characters, so the wide text keeps all its 900 bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a\nb\tc\rd\xC2\x85"
       "e\x7F",
       "a b c d e "},
      {han + "y", han},
      {wide, wide},
      {wide + "\xE4\xB8\x96", wide},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(press_log_text(in), out);
}

TEST_F(PressLogFixture, AppendsStampedCrlfLines) {
  log.append("first");
  clock.advance(std::chrono::milliseconds(5));
  log.append("");
  EXPECT_EQ(contents(), "1760000000123 first\r\n1760000000128 \r\n");
}

TEST_F(PressLogFixture, RewritesOldContentKeepingTheLast500NonEmptyLines) {
  std::string old;
  for (int i = 0; i < 2000; ++i) old += "line" + std::to_string(i) + "\n";
  // The truly empty line is dropped, but the one with three spaces counts as a line. With it, the
  // unfinished last line and the new entry, 497 places remain, which are line1503 to line1999.
  old += "\r\n   \r\nlast without newline";
  test::write_bytes(file, old);
  log.append("new");
  const std::string now = contents();
  EXPECT_EQ(now.find("line1500"), std::string::npos);
  EXPECT_EQ(now.substr(0, 10), "line1503\r\n");
  EXPECT_NE(now.find("\r\n   \r\nlast without newline\r\n"), std::string::npos) << "blanks stay";
  EXPECT_EQ(now.substr(now.size() - 21), "\r\n1760000000123 new\r\n");
  size_t lines = 0;
  for (size_t at = 0; (at = now.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 500u);
}

TEST_F(PressLogFixture, ALogThatIsNotUtf8KeepsItsLines) {
  std::string old;
  for (int i = 1; i < 500; ++i) old += "line" + std::to_string(i) + "\r\n";
  // The lone FF byte and the cut-off pair E2 82 each become one replacement character. The file
  // holds exactly 500 lines here, so the append pushes out line1 alone.
  old += "last \xFF\xE2\x82 line\r\n";
  test::write_bytes(file, old);
  log.append("fresh");
  const std::string now = contents();
  EXPECT_TRUE(now.starts_with("line2\r\nline3\r\n")) << "only the oldest line gives way";
  EXPECT_TRUE(now.ends_with("\r\nline499\r\nlast \uFFFD\uFFFD line\r\n1760000000123 fresh\r\n"))
      << now.substr(now.size() > 60 ? now.size() - 60 : 0);
  size_t lines = 0;
  for (size_t at = 0; (at = now.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 500u);
}

TEST_F(PressLogFixture, ClockBefore1970GivesStampZero) {
  clock.set_wall_ms(-5000);
  log.append("x");
  EXPECT_EQ(contents(), "0 x\r\n");
}

TEST_F(PressLogFixture, NothingIsWrittenWithoutLocalAppData) {
  env.unset("LOCALAPPDATA");
  log.append("x");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "Quillomead"));
}

TEST_F(PressLogFixture, AnUnreadableLogIsNotWiped) {
  // A folder where the file should be cannot be read as a file; the append must leave it alone.
  std::filesystem::create_directories(file);
  log.append("x");
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

// Eight threads with 25 lines each give 200, which stays below the limit of 500, so a lower count
// can only mean lost appends and not trimming.
TEST_F(PressLogFixture, AppendsFromManyThreadsAreNeverLost) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 25; ++i) log.append("t" + std::to_string(t) + "-" + std::to_string(i));
    });
  }
  for (auto& thread : threads) thread.join();
  const std::string now = contents();
  for (int t = 0; t < 8; ++t) {
    EXPECT_NE(now.find(" t" + std::to_string(t) + "-24\r\n"), std::string::npos);
  }
  size_t lines = 0;
  for (size_t at = 0; (at = now.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 200u);
}

}  // namespace
}  // namespace qm
