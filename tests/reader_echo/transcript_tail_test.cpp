// Reading the end of a transcript file.
#include <gtest/gtest.h>

#include <string>

#include "common/utf8.h"
#include "reader_echo/transcript_tail.h"
#include "reader_echo/transcript_texts.h"
#include "support/file_text.h"
#include "support/portable_files.h"
#include "support/temp_folder.h"

namespace qm::reader_echo {
namespace {

using Texts = std::vector<std::string>;

std::string assistant_line(const std::string& text) {
  return R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + text +
         R"("}]}})"
         "\n";
}

// A file of `size` bytes: an assistant line "first", filler lines, and an assistant line "last"
// that ends the file.
std::string file_of_size(std::size_t size) {
  const std::string first = assistant_line("first");
  const std::string last = assistant_line("last");
  std::string filler;
  std::size_t room = size - first.size() - last.size();
  while (room > 0) {
    const std::size_t line = std::min<std::size_t>(room, 1000);
    filler += std::string(line - 1, 'x') + "\n";
    room -= line;
  }
  return first + filler + last;
}

TEST(TranscriptTail, AFileOfTheTailSizeIsReadWholeAndALongerOneFromItsFirstWholeLine) {
  test::TempFolder folder;
  const test::PortableFiles files;
  const auto exact = folder.path() / "exact.jsonl";
  test::write_bytes(exact, file_of_size(kTranscriptTailBytes));
  const auto text = read_transcript_tail(files, exact);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), kTranscriptTailBytes);
  EXPECT_EQ(parse_assistant_texts(*text), (Texts{"first", "last"}));

  // One byte more: reading starts at byte 1, and the rest of the first line goes.
  const auto longer = folder.path() / "longer.jsonl";
  const std::string bytes = file_of_size(kTranscriptTailBytes + 1);
  test::write_bytes(longer, bytes);
  const auto tail = read_transcript_tail(files, longer);
  ASSERT_TRUE(tail.has_value());
  EXPECT_EQ(*tail, bytes.substr(bytes.find('\n') + 1));
  EXPECT_EQ(parse_assistant_texts(*tail), Texts{"last"});
}

TEST(TranscriptTail, ALongFileWithoutALineBreakInItsTailGivesNothing) {
  test::TempFolder folder;
  const test::PortableFiles files;
  const auto path = folder.path() / "one-line.jsonl";
  test::write_bytes(path, "\n" + std::string(kTranscriptTailBytes, 'a'));
  EXPECT_EQ(read_transcript_tail(files, path), std::string());
}

TEST(TranscriptTail, InvalidBytesBecomeReplacementCharacters) {
  test::TempFolder folder;
  const test::PortableFiles files;
  const auto path = folder.path() / "latin1.jsonl";
  test::write_bytes(path,
                    assistant_line("caf\xE9 \xF0\x9F\x98") + assistant_line("ok \xE2\x9C\x93"));
  const auto text = read_transcript_tail(files, path);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(parse_assistant_texts(*text), (Texts{"caf\uFFFD \uFFFD", "ok \u2713"}));
}

TEST(TranscriptTail, TheTextIsValidUtf8WhereverTheBadBytesStand) {
  // Each text, also placed after 1 to 9 ASCII bytes (across the eight-byte steps of the check),
  // comes out as the common decoder repairs it.
  for (const std::string bytes :
       {"plain ascii only", "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80 ok", "\x80", "a\xC3",
        "\xC3\x28", "\xE0\x80\x80 overlong", "\xED\xA0\x80 surrogate", "\xF4\x90\x80\x80",
        "\xF0\x9F\x98 cut", "\xFF\xFE", "\xE2\x9C\x93\xE2\x9C\x93\xE2\x9C\x93\x93"}) {
    for (std::size_t pad = 0; pad < 10; ++pad) {
      const std::string text = std::string(pad, 'x') + bytes + "\n";
      EXPECT_EQ(transcript_tail_text({text.size(), text}), utf8::encode(utf8::decode_lossy(text)))
          << pad << " " << bytes;
    }
  }
}

TEST(TranscriptTail, WhatCannotBeReadGivesNothing) {
  test::TempFolder folder;
  const test::PortableFiles files;
  EXPECT_EQ(read_transcript_tail(files, folder.path() / "missing.jsonl"), std::nullopt);
  std::filesystem::create_directories(folder.path() / "folder.jsonl");
  EXPECT_EQ(read_transcript_tail(files, folder.path() / "folder.jsonl"), std::nullopt);
}

TEST(TranscriptTail, TheTailTextOfWhatWasRead) {
  // Bytes appended after the length was taken are part of the text.
  EXPECT_EQ(transcript_tail_text({5, "abc\nde-and-more"}), "abc\nde-and-more");
  EXPECT_EQ(transcript_tail_text({kTranscriptTailBytes + 9, "cut\nwhole\nappended"}),
            "whole\nappended");
  EXPECT_EQ(transcript_tail_text({kTranscriptTailBytes + 1, "\r\nline"}), "line");
}

}  // namespace
}  // namespace qm::reader_echo
