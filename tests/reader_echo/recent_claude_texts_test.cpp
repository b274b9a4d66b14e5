// The recent assistant texts of the newest transcripts, from real files.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "reader_echo/recent_claude_texts.h"
#include "support/fake_clock.h"
#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/portable_files.h"
#include "support/temp_folder.h"

namespace qm::reader_echo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// Checks which texts are collected from several transcripts and in what order. This helper makes
// one transcript line, with its line break, around a text that goes in unescaped and so must hold
// no quotes or backslashes. The test writes such lines to files of chosen ages and compares the
// whole result.
std::string assistant_line(const std::string& text) {
  return R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + text +
         R"("}]}})"
         "\n";
}

TEST(RecentClaudeTexts, TheNewestFileComesFirstAndEachKeepsItsOwnOrder) {
  test::TempFolder folder;
  test::FakeEnv env;
  test::FakeClock clock;
  const test::PortableFiles files;
  env.set("USERPROFILE", folder.str());
  const auto projects = folder.path() / ".claude" / "projects";
  const auto write = [&](const fs::path& path, const std::string& bytes, auto age) {
    test::write_bytes(path, bytes);
    // The time is set after the write, which would otherwise leave the file with the machine's
    // present time.
    fs::last_write_time(path, std::chrono::file_clock::from_sys(clock.wall_now() - age));
  };
  write(projects / "a" / "older.jsonl", assistant_line("old 1") + assistant_line("same"), 60s);
  write(projects / "b" / "newer.jsonl",
        assistant_line("new 1") + "{\"type\":\"user\"}\n" + assistant_line("same"), 5s);
  // The newest file of all has no lines, so it adds nothing and does not hold back the older ones.
  write(projects / "b" / "empty.jsonl", "", 1s);
  // 31 minutes is past the 30 minute age limit, so this text must not appear.
  write(projects / "c" / "stale.jsonl", assistant_line("stale"), 31min);

  // The user line is skipped, and "same" stays in both places: equal texts from different files
  // are not merged.
  EXPECT_EQ(collect_recent_claude_texts(env, files, clock),
            (Texts{"new 1", "same", "old 1", "same"}));
}

}  // namespace
}  // namespace qm::reader_echo
