/*
 * Checks how the helper's listing becomes a list of microphone names, and what is said when the
 * helper fails. The parsing test works on plain output text. The other two run
 * list_microphones_body with a fake launcher and a fake clock, so no process is started and the 15
 * seconds are counted on the fake clock.
 */
#include "native_speech/microphone_list.h"

#include <gtest/gtest.h>

#include "native_speech/dictation_fakes.h"
#include "support/fake_clock.h"

namespace qm {
namespace {

using Names = std::vector<std::string>;

// Lines that are not usable device messages are skipped without spoiling the rest. Names are
// neither trimmed nor merged, so two devices called "Same" give two entries, and an empty message
// gives an empty name while a missing one gives none. Bytes that are not UTF-8 are replaced, not
// refused: in "Mic \xE2\x82X" the cut-off sequence becomes one U+FFFD and the X survives. A last
// line without a line feed still counts.
TEST(MicrophoneList, TakesTheNamesOfTheDeviceLinesInOrder) {
  const std::vector<std::pair<std::string, Names>> cases = {
      {"", {}},
      {"{\"type\":\"device\",\"message\":\"Mic (USB)\"}\n"
       "\n"
       "not json\n"
       "{\"type\":\"device\"}\n"
       "{\"type\":\"notice\",\"message\":\"not a device\"}\n"
       "{\"type\":\"device\",\"message\":\"Headset\"}\n",
       {"Mic (USB)", "Headset"}},
      {"{\"type\":\"device\",\"message\":\"Same\"}\r\n{\"type\":\"device\",\"message\":\"Same\"}",
       {"Same", "Same"}},
      {"{\"type\":\"device\",\"message\":\"\"}\n", {""}},
      {"{\"type\":\"device\",\"message\":\"  padded \"}\n", {"  padded "}},
      {"{\"type\":\"device\",\"message\":\"Mic \xff\"}\n", {"Mic \xEF\xBF\xBD"}},
      {"{\"type\":\"device\",\"message\":\"Mic \xE2\x82X\"}\n", {"Mic \xEF\xBF\xBDX"}},
      {"{\"type\":\"Device\",\"message\":\"Mic\"}\n", {}},
  };
  for (const auto& [output, names] : cases) {
    EXPECT_EQ(parse_microphone_listing(output), names) << output;
  }
}

TEST(MicrophoneList, AHelperThatCannotStartIsASentence) {
  test::ReaderBoard board;
  test::FakeLauncher launcher(board);
  launcher.refusal = "No such file or directory (os error 2)";
  test::FakeClock clock;
  const auto names = list_microphones_body(launcher, clock, "WindowsDictation");
  ASSERT_FALSE(names.ok());
  EXPECT_EQ(names.error().message,
            "The microphones could not be listed: No such file or directory (os error 2)");
}

// The listing sets no limit of its own; a helper that never finishes is ended after 15 s.
TEST(MicrophoneList, AHelperThatNeverFinishesIsEndedAfter15Seconds) {
  test::ReaderBoard board;
  test::FakeLauncher launcher(board);
  // The process lists one device but is never told to exit. That name must not be returned: a
  // listing that runs out of time is an error, not a partial result.
  launcher.prepare = [&launcher](test::FakeProcess& process) {
    launcher.say(process, R"({"type":"device","message":"Mic"})");
  };
  test::FakeClock clock;
  const auto begun = clock.now();
  const auto names = list_microphones_body(launcher, clock, "WindowsDictation");
  ASSERT_FALSE(names.ok());
  EXPECT_EQ(names.error().message,
            "The microphones could not be listed: the offline Windows speech engine did not "
            "finish within 15 seconds.");
  EXPECT_GE(clock.now() - begun, kListingLimit);
  // The helper is looked at once per poll, so the end may come a little late, but by less than two
  // polls.
  EXPECT_LT(clock.now() - begun, kListingLimit + kListingPoll * 2);
  ASSERT_EQ(launcher.launched.size(), 1u);
  // Giving up must both end the process and release it, or each timed-out listing would leave
  // something behind.
  EXPECT_TRUE(launcher.launched[0]->terminated);
  EXPECT_TRUE(launcher.launched[0]->released);
}

}  // namespace
}  // namespace qm
