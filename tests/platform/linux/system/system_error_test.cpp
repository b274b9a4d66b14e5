/*
 * Checks the text made from Linux error numbers, and the file writing and appending whose failures
 * carry that same text. The first test passes error numbers in directly. The others work on real
 * files in a temporary folder of their own and compare either the bytes on disk or the message of
 * a provoked failure.
 */
#include "platform/backend/system_error.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/backend/file_write.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

// Each number goes through both overloads, the plain int and the std::error_code, and must read
// the same.
TEST(LinuxSystemError, ErrnoValuesReadAsTheCLibraryWordsThem) {
  const std::pair<int, std::string> cases[] = {
      {EACCES, "Permission denied (os error 13)"},
      {ENOENT, "No such file or directory (os error 2)"},
      {EISDIR, "Is a directory (os error 21)"},
  };
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(describe_system_error(code), text);
    EXPECT_EQ(describe_system_error(std::error_code(code, std::system_category())), text);
  }
  // std::make_error_code gives a code of the generic category, not the system one used above, so
  // this covers the other category as well.
  EXPECT_EQ(describe_system_error(std::make_error_code(std::errc::resource_unavailable_try_again)),
            "Resource temporarily unavailable (os error 11)");
}

TEST(LinuxFileWrite, TheFileHoldsExactlyTheLastBytesWritten) {
  test::TempFolder folder;
  const auto file = folder.path() / "choice.txt";
  // Each text is shorter than the one before (19, 5 and 0 bytes), so a write that did not cut the
  // file would leave old bytes behind. The last one must empty the file.
  for (const std::string bytes : {"a longer first text", "short", ""}) {
    ASSERT_TRUE(write_whole_file(file, bytes).ok());
    EXPECT_EQ(test::read_bytes(file), bytes);
  }
}

TEST(LinuxFileWrite, AppendsGoAfterWhatTheFileHoldsAndCreateAMissingFile) {
  test::TempFolder folder;
  const auto file = folder.path() / "log.txt";
  ASSERT_TRUE(append_to_file(file, "one\n").ok());
  ASSERT_TRUE(append_to_file(file, "two\n").ok());
  EXPECT_EQ(test::read_bytes(file), "one\ntwo\n");
  // A missing file is created, but a missing parent folder is not.
  const auto refused = append_to_file(folder.path() / "missing" / "log.txt", "x");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "No such file or directory (os error 2)");
}

TEST(LinuxFileWrite, AFailureIsTheSystemsDescription) {
  test::TempFolder folder;
  // Mode 0555 lets the folder be listed and entered but not written to, so creating a file in it
  // is refused.
  const auto locked = folder.path() / "locked";
  std::filesystem::create_directories(locked);
  ::chmod(locked.c_str(), 0555);
  std::vector<std::pair<std::filesystem::path, std::string>> cases = {
      {folder.path() / "missing" / "file.txt", "No such file or directory (os error 2)"},
      {folder.path(), "Is a directory (os error 21)"},
  };
  // Permissions do not hold back root.
  if (::geteuid() != 0) cases.emplace_back(locked / "file.txt", "Permission denied (os error 13)");
  for (const auto& [path, text] : cases) {
    const auto written = write_whole_file(path, "Mic");
    ASSERT_FALSE(written.ok()) << path;
    EXPECT_EQ(written.error().message, text);
  }
  ::chmod(locked.c_str(), 0755);
}

}  // namespace
}  // namespace qm
