// The server's output reader: lines split at LF, one CR before it removed, and the end of the
// output (or bytes that are not UTF-8) told to the waiting side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "piper_speech/piper_lines.h"

namespace qm {
namespace {

// Hands out its chunks one read at a time, then the end of the stream.
class Chunks final : public ByteSource {
 public:
  explicit Chunks(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  Result<std::size_t> read(std::span<char> into) override {
    if (next_ == chunks_.size()) return std::size_t{0};
    const std::string& chunk = chunks_[next_++];
    const std::size_t n = std::min(into.size(), chunk.size());
    std::memcpy(into.data(), chunk.data(), n);
    return n;
  }

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
};

std::vector<std::string> read_all(std::vector<std::string> chunks, bool& ended) {
  auto channel = make_line_channel();
  Chunks source(std::move(chunks));
  piper_output_reader(source, std::move(channel.sender));
  std::vector<std::string> lines;
  while (auto line = channel.receiver.try_take()) lines.push_back(*line);
  ended = channel.receiver.writer_ended();
  return lines;
}

TEST(PiperLines, SplitsAtLineFeedsAcrossReadsAndTellsTheEnd) {
  bool ended = false;
  EXPECT_EQ(read_all({"done\r\nsecond\n\nthi", "rd\r\r\nno end"}, ended),
            (std::vector<std::string>{"done", "second", "", "third\r"}));
  EXPECT_TRUE(ended);
}

TEST(PiperLines, BytesThatAreNotUtf8EndTheReaderAfterTheLinesBeforeThem) {
  bool ended = false;
  EXPECT_EQ(read_all({"good\nbad \xff\nnever\n"}, ended), std::vector<std::string>{"good"});
  EXPECT_TRUE(ended);
}

TEST(PiperLines, AReaderWhoseReceiverHasGoneStops) {
  auto channel = make_line_channel();
  LineSender sender = std::move(channel.sender);
  { LineReceiver gone = std::move(channel.receiver); }
  EXPECT_FALSE(sender.send({"late"}));
}

}  // namespace
}  // namespace qm
