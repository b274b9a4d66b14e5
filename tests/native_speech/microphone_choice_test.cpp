/*
 * Covers the path of a microphone name from raw text to a file and back: it is normalised,
 * measured, written below the folder that LOCALAPPDATA names, then read and normalised again. The
 * file tests use a temporary folder and a fake environment, so the real user's choice is not
 * touched. Saving reports failure as a sentence, whereas reading has no error to give and falls
 * back to an empty string.
 */
#include "native_speech/microphone_choice.h"

#include <gtest/gtest.h>

#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/portable_files.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

// The text is cut at the first line feed, control characters are dropped, and white space is
// trimmed from both ends, Unicode spaces included. A lone carriage return ends no line, so "A\rB"
// becomes "AB". Byte order marks go only from the front; one inside the name stays. A blank first
// line gives an empty name and does not fall through to the next. The literals around "c" are
// split because c is a hex digit and would otherwise join the \xBF escape.
TEST(MicrophoneChoice, NormalisingKeepsOneCleanLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"Mic (USB)", "Mic (USB)"},
      {"  Mic  ", "Mic"},
      {"Mic\tOne", "MicOne"},
      {"First\nSecond", "First"},
      {"First\r\nSecond", "First"},
      {"\n", ""},
      {"\r\n", ""},
      {"A\rB", "AB"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFMic", "Mic"},
      {"Mi\xEF\xBB\xBF"
       "c",
       "Mi\xEF\xBB\xBF"
       "c"},
      {"\xC2\xA0\xE3\x80\x80Mic\xE2\x80\x83", "Mic"},
      {"\xC2\x85Mic\x7F", "Mic"},
      {"\x01\x02", ""},
      {"Micrófono ", "Micrófono"},
      {" \t \n  later line", ""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(normalize_microphone_choice(text), expected) << text;
  }
}

// A fresh folder, environment and file layer for one case. The path in file() is spelled out by
// hand instead of asking microphone_choice_path, so a change of location makes these tests fail.
struct Rig {
  test::TempFolder folder;
  test::FakeEnv env;
  test::PortableFiles files;
  Rig() { env.set("LOCALAPPDATA", folder.str()); }
  std::filesystem::path file() const { return folder.path() / "Quillomead" / "microphone.txt"; }
};

// An empty name is saved too: the file must exist with no bytes in it. The bytes on disk are
// compared as well as the value read back, since reading normalises and would hide an untidy file.
TEST(MicrophoneChoice, SavesTheNormalisedNameAndReadsItBack) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Mic (USB)  ", "Mic (USB)"},
      {"Mic\tOne\nTwo", "MicOne"},
      {"", ""},
  };
  for (const auto& [name, stored] : cases) {
    // Made inside the loop so that a file left by one case cannot satisfy the next.
    Rig rig;
    ASSERT_TRUE(save_microphone_choice(rig.env, rig.files, name).ok()) << name;
    ASSERT_TRUE(std::filesystem::exists(rig.file()));
    EXPECT_EQ(test::read_bytes(rig.file()), stored);
    EXPECT_EQ(read_microphone_choice(rig.env, rig.files), stored);
  }
}

// The limit counts characters, not bytes: 1,024 characters of three bytes each pass at 3,072
// bytes, and one added "x" makes 1,025 and fails. In the second case the tab and everything after
// the line feed are gone before counting, which leaves exactly 1,024.
TEST(MicrophoneChoice, NamesLongerThanAnyDeviceNameAreRefused) {
  std::string longest;
  for (int i = 0; i < 1024; ++i) longest += "\xE6\x9D\xB1";  // 1,024 characters, 3,072 bytes
  const std::vector<std::pair<std::string, bool>> cases = {
      {longest, true},
      {"  " + longest + "\t\n" + longest, true},  // counted once normalised
      {longest + "x", false},
      {std::string(100'000, 'm'), false},
  };
  for (const auto& [name, saved] : cases) {
    Rig rig;
    // An earlier choice is put in place so that a refused save can be seen to leave it alone and
    // an accepted one to replace it.
    test::write_bytes(rig.file(), "Previous");
    const auto result = save_microphone_choice(rig.env, rig.files, name);
    ASSERT_EQ(result.ok(), saved) << name.size();
    if (saved) {
      EXPECT_EQ(read_microphone_choice(rig.env, rig.files), longest);
    } else {
      EXPECT_EQ(result.error().message,
                "The microphone choice could not be saved: the name is longer than 1,024 "
                "characters.");
      EXPECT_EQ(read_microphone_choice(rig.env, rig.files), "Previous");
    }
  }
}

// A file that is not valid UTF-8 is ignored as a whole, so "Mic \xC3" gives an empty name and not
// "Mic". The UTF-16 case passes its length of 8 because the string holds zero bytes, at which a
// plain literal would be cut short.
TEST(MicrophoneChoice, ReadsWhatIsThereOrAutomatic) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xEF\xBB\xBFMic (USB)\r\n", "Mic (USB)"},
      {"\r\n", ""},
      {std::string("\xFF\xFEM\0i\0c\0", 8), ""},  // UTF-16
      {"Mic \xC3", ""},                           // not UTF-8
  };
  for (const auto& [contents, expected] : cases) {
    Rig rig;
    test::write_bytes(rig.file(), contents);
    EXPECT_EQ(read_microphone_choice(rig.env, rig.files), expected);
  }
  // No file was ever written here, which reads the same as an empty one.
  Rig none;
  EXPECT_EQ(read_microphone_choice(none.env, none.files), "");
}

TEST(MicrophoneChoice, WithoutADataFolderNothingIsSavedOrRead) {
  test::FakeEnv empty;
  test::PortableFiles files;
  EXPECT_EQ(microphone_choice_path(empty), std::nullopt);
  EXPECT_EQ(read_microphone_choice(empty, files), "");
  const auto saved = save_microphone_choice(empty, files, "Mic");
  ASSERT_FALSE(saved.ok());
  // With no path there is no system reason to add, so the sentence ends without a colon.
  EXPECT_EQ(saved.error().message, "The microphone choice could not be saved.");
}

TEST(MicrophoneChoice, AFailedWriteNamesTheSystemsReason) {
  Rig rig;
  rig.files.refuse("Access is denied. (os error 5)");
  const auto saved = save_microphone_choice(rig.env, rig.files, "Mic");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message,
            "The microphone choice could not be saved: Access is denied. (os error 5)");
  // A failed first save must not leave an empty or partial file behind.
  EXPECT_FALSE(std::filesystem::exists(rig.file()));
  EXPECT_EQ(read_microphone_choice(rig.env, rig.files), "");
}

}  // namespace
}  // namespace qm
