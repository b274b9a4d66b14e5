#include "common/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace qm {
namespace {

// Hands out the bytes in chunks of at most `chunk` bytes; optionally fails after them.
class ChunkSource final : public ByteSource {
 public:
  ChunkSource(std::string bytes, std::size_t chunk, bool fail_at_end = false)
      : bytes_(std::move(bytes)), chunk_(chunk), fail_at_end_(fail_at_end) {}
  Result<std::size_t> read(std::span<char> into) override {
    ++reads;
    if (at_ == bytes_.size()) {
      if (fail_at_end_) return fail("Input/output error (os error 5)");
      return std::size_t{0};
    }
    const std::size_t n = std::min({chunk_, into.size(), bytes_.size() - at_});
    std::memcpy(into.data(), bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  int reads = 0;

 private:
  std::string bytes_;
  std::size_t chunk_;
  bool fail_at_end_;
  std::size_t at_ = 0;
};

std::vector<std::string> lines_of(ByteSource& source, std::size_t buffer) {
  LineReader reader(source, buffer);
  std::vector<std::string> lines;
  for (;;) {
    auto line = reader.next();
    EXPECT_TRUE(line.ok());
    if (!line.ok() || !line->has_value()) return lines;
    lines.push_back(**line);
  }
}

struct SplitCase {
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(LineReader, SplitsAtLineFeedsWhateverChunksTheBytesComeIn) {
  const std::string long_line(20000, 'x');
  const std::vector<SplitCase> cases = {
      {"", {}},
      {"one\ntwo\n", {"one", "two"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"last without line feed", {"last without line feed"}},
      {"\n\nthird\n", {"", "", "third"}},
      {"cr inside\r line\n", {"cr inside\r line"}},
      {"lone cr at the end\r", {"lone cr at the end\r"}},
      {"cr\r\r\n", {"cr\r"}},
      {long_line + "\n" + long_line, {long_line, long_line}},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : {1u, 3u, 8192u, 100000u}) {
      for (std::size_t buffer : {1u, 4u, 8192u}) {
        ChunkSource source(c.bytes, chunk);
        EXPECT_EQ(lines_of(source, buffer), c.lines)
            << "bytes " << c.bytes.substr(0, 40) << " chunk " << chunk << " buffer " << buffer;
      }
    }
  }
}

TEST(LineReader, HandsOutEachLineAsSoonAsItsLineFeedHasArrived) {
  ChunkSource source("first\nsecond\n", 6);
  LineReader reader(source, 8192);
  EXPECT_EQ(*reader.next(), std::optional<std::string>("first"));
  EXPECT_EQ(source.reads, 1);  // the second line has not been asked for yet
}

TEST(LineReader, AReadFailureIsAnErrorAfterTheWholeLinesBeforeIt) {
  ChunkSource source("whole\npartial", 4, true);
  LineReader reader(source, 8192);
  EXPECT_EQ(*reader.next(), std::optional<std::string>("whole"));
  const auto failed = reader.next();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "Input/output error (os error 5)");
}

}  // namespace
}  // namespace qm
