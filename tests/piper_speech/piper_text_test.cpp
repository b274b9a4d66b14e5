// The texts handed to Piper: the length scale, the quoting of the request line, the trimming and
// the temporary file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "piper_speech/piper_text.h"
#include "piper_speech/piper_wav_file.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

// The rate is held between 0.65 and 1.6 before it is inverted, so 2.0 gives 1 / 1.6 = 0.625 like
// 1.6 itself, and 0.5 and -3.0 both give 1 / 0.65. The strings are compared exactly: 1 must come
// without a decimal part.
TEST(PiperText, LengthScaleIsOneOverTheHeldRateInItsShortestForm) {
  const struct {
    double rate;
    const char* text;
  } cases[] = {
      {1.0, "1"},
      {1.6, "0.625"},
      {2.0, "0.625"},
      {0.8, "1.25"},
      {1.2, "0.8333333333333334"},
      {0.65, "1.5384615384615383"},
      {0.5, "1.5384615384615383"},
      {-3.0, "1.5384615384615383"},
  };
  for (const auto& c : cases) EXPECT_EQ(length_scale_text(c.rate), c.text) << c.rate;
}

// Tab, LF and CR each become one blank, while BEL, NUL and ESC vanish without leaving one. DEL and
// UTF-8 bytes pass unchanged.
TEST(PiperText, QuotesOnlyWhatPiperNeedsAndDropsOtherControls) {
  const struct {
    // A std::string rather than a char pointer, because one case holds a NUL in its middle. That
    // case also keeps "end" in a literal of its own: written straight after \x1b, its e would be
    // read as another hex digit.
    std::string text;
    std::string quoted;
  } cases[] = {
      {"plain", "\"plain\""},
      {"tab\there\nline\rreturn", "\"tab here line return\""},
      {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
      {std::string("bell\x07null") + '\0' + "esc\x1b" + "end", "\"bellnullescend\""},
      {"del\x7f café — ☃", "\"del\x7f café — ☃\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_quote(c.text), c.quoted) << c.text;
}

// Trimming comes before the control characters are replaced, so the final LF leaves no blank
// before the closing quote, while the inner tab becomes one.
TEST(PiperText, RequestLineHoldsTheTrimmedTextAndTheFile) {
  EXPECT_EQ(piper_request_line("  Hello\tthere \"you\"\n", "/tmp/a b.wav"),
            "{\"text\": \"Hello there \\\"you\\\"\", \"output_file\": \"/tmp/a b.wav\"}");
}

TEST(PiperText, TemporaryNamesCarryProcessTimeAndCounter) {
  // The name carries nanoseconds: 1760000000123456 microseconds appear as 1760000000123456000.
  const Clock::Wall at{std::chrono::microseconds(1'760'000'000'123'456LL)};
  EXPECT_EQ(piper_temp_wav_path("tmp", 4321, at, 7),
            std::filesystem::path("tmp") / "vessimoran-piper-4321-1760000000123456000-7.wav");
  // A time before the epoch is written as 0, so no second minus sign gets into the name.
  const Clock::Wall before_1970{std::chrono::seconds(-5)};
  EXPECT_EQ(piper_temp_wav_path("tmp", 1, before_1970, 0).filename(), "vessimoran-piper-1-0-0.wav");
}

// The engine's WAV is taken once, removed, and read only as the regular file it should be: a
// FIFO or a link to an endless device in its place is no WAV, answered at once.
TEST(PiperWavFile, OnlyARegularFileIsTakenAndNoMoreThanItsSize) {
  test::TempFolder folder;
  const auto wav = folder.path() / "good.wav";
  const std::vector<std::uint8_t> expected = {'R', 'I', 'F', 'F', 0x24, 0,
                                              0,   0,   'W', 'A', 'V',  'E'};
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before it is taken.
  std::ofstream(wav, std::ios::binary)
      .write(reinterpret_cast<const char*>(expected.data()),
             static_cast<std::streamsize>(expected.size()));
  EXPECT_EQ(take_file(wav), expected);
  EXPECT_FALSE(std::filesystem::exists(wav));
  EXPECT_FALSE(take_file(wav).has_value()) << "a missing file";

#if !defined(_WIN32)
  const auto fifo = folder.path() / "fifo.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No writer ever opens this FIFO, so a plain blocking open for reading would hang the test here.
  EXPECT_FALSE(take_file(fifo).has_value());
  // symlink_status looks at the entry itself without following links; the refused FIFO must be
  // removed as well.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(fifo)));

  const auto endless = folder.path() / "endless.wav";
  std::filesystem::create_symlink("/dev/zero", endless);
  EXPECT_FALSE(take_file(endless).has_value());
  EXPECT_TRUE(std::filesystem::exists("/dev/zero")) << "the link went, not what it names";
#endif
}

}  // namespace
}  // namespace qm
