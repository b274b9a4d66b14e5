// quillomead-driver answers recent_claude_texts from transcript files under the user folder and
// the local application data folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "support/driver_replies.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The line break is part of the result, so calls can be joined directly into a file. The extra
// goes in at the top level and needs its own leading comma.
std::string assistant_line(const std::string& text, const std::string& extra = "") {
  return R"({"type":"assistant")" + extra + R"(,"message":{"content":[{"type":"text","text":")" +
         text +
         R"("}]}})"
         "\n";
}

// The time is set after the bytes are written, because writing would make the file new again. The
// age therefore decides the order of the files, whatever order they are created in.
void write_transcript(const fs::path& path, const std::string& bytes, std::chrono::seconds age) {
  test::write_bytes(path, bytes);
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

TEST(TranscriptsDriver, RecentClaudeTextsAnswersTheNewestFilesTexts) {
  test::TempFolder folder;
  const auto profile = folder.path() / "profile";
  const auto local = folder.path() / "local";
  // Both variables must be set before the driver runs, since it finds the two folders through
  // them. They stay set for the second run below.
  test::set_variable("USERPROFILE", profile.string());
  test::set_variable("LOCALAPPDATA", local.string());

  write_transcript(profile / ".claude" / "projects" / "p" / "chat.jsonl",
                   assistant_line("From the chat.") +
                       R"({"type":"user","message":"hi"})"
                       "\n" +
                       assistant_line("A side chain.", R"(,"isSidechain":true)"),
                   60s);
  // This file is written after the chat but is the newer one by age, 1 second against 60, so its
  // text must come first in the answer. The hour-old file lies in the same folder as the chat and
  // must still be left out.
  write_transcript(local / "Claude-Data" / "o" / "local-agent-mode-sessions" / "s" / "t" / "agent" /
                       "a" / ".claude" / "projects" / "q" / "agent.jsonl",
                   assistant_line("From the agent."), 1s);
  write_transcript(profile / ".claude" / "projects" / "p" / "old.jsonl", assistant_line("Too old."),
                   3600s);

  auto replies = test::driver_replies(QM_DRIVER, {R"({"id":1,"cmd":"recent_claude_texts"})"});
  EXPECT_EQ(replies[1],
            parse_json(R"({"id":1,"ok":true,"value":["From the agent.","From the chat."]})"));

  // Without any Claude data the answer is the empty list.
  fs::remove_all(profile);
  fs::remove_all(local);
  // Replies are looked up by request id, not by position, so this single request is found under 3.
  replies = test::driver_replies(QM_DRIVER, {R"({"id":3,"cmd":"recent_claude_texts"})"});
  EXPECT_EQ(replies[3], parse_json(R"({"id":3,"ok":true,"value":[]})"));
}

}  // namespace
}  // namespace qm
