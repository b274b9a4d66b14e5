#include "platform/backend/system_error.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "native_speech/microphone_choice.h"
#include "platform/backend/file_write.h"
#include "platform/env.h"
#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

bool running_under_wine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Windows' own text for ERROR_ACCESS_DENIED; Wine's message table words it without "is".
std::string access_denied_text() {
  return running_under_wine() ? "Access denied." : "Access is denied.";
}

TEST(Win32SystemError, CodesReadAsWindowsWordsThemWithoutTheLineBreak) {
  EXPECT_EQ(describe_system_error(ERROR_ACCESS_DENIED), access_denied_text() + " (os error 5)");
  EXPECT_EQ(
      describe_system_error(ERROR_FILE_NOT_FOUND),
      (running_under_wine() ? "File not found." : "The system cannot find the file specified.") +
          std::string(" (os error 2)"));
  EXPECT_EQ(describe_system_error(std::error_code(ERROR_ACCESS_DENIED, std::system_category())),
            describe_system_error(ERROR_ACCESS_DENIED));
  EXPECT_EQ(describe_system_error(99999), "Windows error 99999 (os error 99999)");
}

TEST(Win32FileWrite, TheFileHoldsExactlyTheLastBytesWritten) {
  test::TempFolder folder;
  const auto file = folder.path() / L"choix \u00e9t\u00e9.txt";
  for (const std::string bytes : {"a longer first text", "short", ""}) {
    ASSERT_TRUE(write_whole_file(file, bytes).ok());
    EXPECT_EQ(test::read_bytes(file), bytes);
  }
}

TEST(Win32FileWrite, AFailureGivesWindowsOwnTextAndCodeNotTheCRuntimes) {
  test::TempFolder folder;
  const auto written = write_whole_file(folder.path() / L"missing" / L"file.txt", "Mic");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(
      written.error().message,
      (running_under_wine() ? "Path not found." : "The system cannot find the path specified.") +
          std::string(" (os error 3)"));
}

TEST(Win32FileWrite, AppendsWhileAnotherProgramHoldsTheFileOpenWithDeleteAccess) {
  // A program that may delete or rename the file while it has it open (a log viewer, a cleaner)
  // must not lock out the appends, nor be locked out by them.
  test::TempFolder folder;
  const auto file = folder.path() / L"log.txt";
  ASSERT_TRUE(append_to_file(file, "one\n").ok());
  HANDLE other = CreateFileW(file.c_str(), GENERIC_READ | DELETE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const auto appended = append_to_file(file, "two\n");
  CloseHandle(other);
  ASSERT_TRUE(appended.ok()) << appended.error().message;
  EXPECT_EQ(test::read_bytes(file), "one\ntwo\n");
}

TEST(Win32MicrophoneChoice, ARefusedSaveGivesWindowsOwnTextAndCode) {
  // The C runtime would report this refusal as errno 13, "Permission denied".
  test::TempFolder folder;
  test::FakeEnv env;
  env.set("LOCALAPPDATA", folder.str());
  std::filesystem::create_directories(
      *microphone_choice_path(env));  // a folder where the file goes
  const auto saved = save_microphone_choice(env, system_files(), "Mic");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message,
            "The microphone choice could not be saved: " + access_denied_text() + " (os error 5)");
}

}  // namespace
}  // namespace qm
