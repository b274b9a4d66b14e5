// The microphone listing with the scripted dictation helper, started by the system's launcher.
#include <gtest/gtest.h>

#include "native_speech/microphone_list.h"
#include "support/stand_in_helper.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

using Names = std::vector<std::string>;

TEST(MicrophoneList, RunsTheHelperInItsListingMode) {
  test::TempFolder folder;
  test::StandInHelper helper(folder.path(),
                             "at list-devices\n"
                             " say {\"type\":\"device\",\"message\":\"Mic (USB)\"}\n"
                             " say-crlf {\"type\":\"device\",\"message\":\"Micrófono\"}\n"
                             " quit 3\n");
  const auto names =
      list_microphones_body(system_process_launcher(), system_clock(), helper.program());
  ASSERT_TRUE(names.ok()) << names.error().message;
  EXPECT_EQ(*names, (Names{"Mic (USB)", "Micrófono"}));
  EXPECT_EQ(helper.log().at(0), "launch [--list-devices]");
}

TEST(MicrophoneList, KeepsOnlyTheFirstMebibyteOfAListing) {
  // About 5 MB of notices between two devices: the helper still finishes (the rest is read and
  // dropped), and the device after the limit is not listed.
  test::TempFolder folder;
  test::StandInHelper helper(
      folder.path(),
      "at list-devices\n"
      " say {\"type\":\"device\",\"message\":\"First\"}\n"
      " flood 100000 {\"type\":\"notice\",\"message\":\"a notice to fill the listing {n}\"}\n"
      " say {\"type\":\"device\",\"message\":\"After the limit\"}\n"
      " quit 0\n");
  const auto names =
      list_microphones_body(system_process_launcher(), system_clock(), helper.program());
  ASSERT_TRUE(names.ok()) << names.error().message;
  EXPECT_EQ(*names, Names{"First"});
}

}  // namespace
}  // namespace qm
