/*
 * Feeds a line reader from fake byte sources and compares the lines it hands out. The reader pulls
 * bytes through read, where 0 means the end, and each call of next gives a line, an empty optional
 * at the end, or the source's error. The same bytes are replayed with many chunk and buffer sizes,
 * since the place where a read happens to stop must never change the lines. Overlong lines are
 * skipped and counted instead of being returned or treated as errors.
 */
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
    // The end or the failure is reported only after all bytes have been handed out, so a failing
    // source still delivers everything before it.
    if (at_ == bytes_.size()) {
      if (fail_at_end_) return fail("Input/output error (os error 5)");
      return std::size_t{0};
    }
    // Bounded by the chunk, the room the caller offers and the bytes left, so the copy stays
    // inside both buffers.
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
    // The expectation above records a failure but does not stop, so the error has to be tested
    // again here, or the loop would read from a failed result.
    if (!line.ok() || !line->has_value()) return lines;
    lines.push_back(**line);
  }
}

struct SplitCase {
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(LineReader, SplitsAtLineFeedsWhateverChunksTheBytesComeIn) {
  // Longer than the largest buffer used below, so the line has to be put together from several
  // reads.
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
      // A buffer of one byte separates every CR from its line feed, so the reader must remember a
      // CR across reads.
      for (std::size_t buffer : {1u, 4u, 8192u}) {
        ChunkSource source(c.bytes, chunk);
        EXPECT_EQ(lines_of(source, buffer), c.lines)
            << "bytes " << c.bytes.substr(0, 40) << " chunk " << chunk << " buffer " << buffer;
      }
    }
  }
}

// Hands out `count` bytes of 'x' in chunks, then the tail, without ever holding them all.
class EndlessLineSource final : public ByteSource {
 public:
  EndlessLineSource(std::size_t count, std::string tail) : left_(count), tail_(std::move(tail)) {}
  Result<std::size_t> read(std::span<char> into) override {
    if (left_ > 0) {
      const std::size_t n = std::min(left_, into.size());
      std::memset(into.data(), 'x', n);
      left_ -= n;
      return n;
    }
    // Once the tail is used up this is 0, which signals the end.
    const std::size_t n = std::min(tail_.size() - at_, into.size());
    std::memcpy(into.data(), tail_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::size_t left_;
  std::string tail_;
  std::size_t at_ = 0;
};

TEST(LineReader, SkipsLinesLongerThanItsLimitUpToTheirLineFeed) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
    std::size_t bad;
  };
  // The limit is 5 bytes, counted after one CR before the line feed is removed. "1234\r\r\n"
  // leaves five bytes and is kept, while "12345\r\r\n" leaves six and is dropped. A last line
  // without a line feed follows the same limit.
  const std::vector<Case> cases = {
      {"12345\n123456\nok\n", {"12345", "ok"}, 1},
      {"12345\r\n123456\r\n", {"12345"}, 1},  // the CR is not part of the line
      {"1234\r\r\n", {"1234\r"}, 0},
      {"12345\r\r\n", {}, 1},
      {"ok\nmuch too long for it\n\nlast", {"ok", "", "last"}, 1},
      {"much too long\nand this too\n", {}, 2},
      {"ok\nmuch too long at the end", {"ok"}, 1},
      {"123456", {}, 1},
      {"12345", {"12345"}, 0},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : {1u, 3u, 8192u}) {
      for (std::size_t buffer : {1u, 4u, 8192u}) {
        ChunkSource source(c.bytes, chunk);
        LineReader reader(source, buffer, 5);
        std::vector<std::string> lines;
        for (;;) {
          auto line = reader.next();
          ASSERT_TRUE(line.ok());
          if (!line->has_value()) break;
          lines.push_back(**line);
        }
        EXPECT_EQ(lines, c.lines) << c.bytes << " chunk " << chunk << " buffer " << buffer;
        EXPECT_EQ(reader.bad_lines(), c.bad) << c.bytes;
      }
    }
  }
}

TEST(LineReader, ALineWithoutEndIsDroppedOnceItPassesOneMebibyte) {
  // Exactly at the limit, one byte over it, and 64 MiB, which is far more than the reader may
  // hold.
  for (const std::size_t length : {kMaxLineBytes, kMaxLineBytes + 1, std::size_t{64} << 20}) {
    EndlessLineSource source(length, "\n{\"type\":\"ready\"}\n");
    LineReader reader(source, 8192);
    auto first = reader.next();
    ASSERT_TRUE(first.ok() && first->has_value());
    // At the limit the long line is itself the first result, so the short one needs another call.
    // Beyond it, the first call already returns the short line.
    if (length == kMaxLineBytes) {
      EXPECT_EQ((*first)->size(), length);
      first = reader.next();
    } else {
      EXPECT_EQ(reader.bad_lines(), 1u);
    }
    ASSERT_TRUE(first.ok() && first->has_value());
    EXPECT_EQ(**first, "{\"type\":\"ready\"}");
  }
}

TEST(LineReader, HandsOutEachLineAsSoonAsItsLineFeedHasArrived) {
  // A chunk of 6 bytes is exactly "first\n", so one read completes the first line and a second
  // read would only be waiting for more.
  ChunkSource source("first\nsecond\n", 6);
  LineReader reader(source, 8192);
  EXPECT_EQ(*reader.next(), std::optional<std::string>("first"));
  EXPECT_EQ(source.reads, 1);  // the second line has not been asked for yet
}

TEST(LineReader, AReadFailureIsAnErrorAfterTheWholeLinesBeforeIt) {
  // The chunks are "whol", "e\npa", "rtia" and "l", then the failure. "partial" is not returned as
  // a last line, because only a clean end makes an unfinished line complete.
  ChunkSource source("whole\npartial", 4, true);
  LineReader reader(source, 8192);
  EXPECT_EQ(*reader.next(), std::optional<std::string>("whole"));
  const auto failed = reader.next();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "Input/output error (os error 5)");
}

}  // namespace
}  // namespace qm
