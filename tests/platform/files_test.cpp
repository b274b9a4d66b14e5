// The system's files as the portable code gets them.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "support/file_text.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

TEST(SystemFiles, WritesReplaceAppendsAddAndReadsGiveTheBytesBack) {
  test::TempFolder folder;
  const auto file = folder.path() / "list.txt";
  const Files& files = system_files();
  ASSERT_TRUE(files.write_whole(file, "a longer first text").ok());
  ASSERT_TRUE(files.write_whole(file, std::string("two\0lines\r\n", 11)).ok());
  ASSERT_TRUE(files.append(file, "more").ok());
  ASSERT_TRUE(files.append(folder.path() / "new.log", "first").ok());
  EXPECT_EQ(files.read_whole(file).value(), std::string("two\0lines\r\nmore", 15));
  EXPECT_EQ(test::read_bytes(folder.path() / "new.log"), "first");
}

// A fresh file is a new file: a regular file of its name goes first, while a folder or a link of
// its name stays and the creation fails, so nothing is ever written through a link.
TEST(SystemFiles, FreshFilesAreNewAndNeverReachedThroughALink) {
  test::TempFolder folder;
  const Files& files = system_files();
  const auto file = folder.path() / "setup.exe";
  test::write_bytes(file, "left by an earlier attempt, and longer");
  ASSERT_TRUE(files.write_fresh(file, "new").ok());
  EXPECT_EQ(test::read_bytes(file), "new");

  const auto taken = folder.path() / "taken";
  std::filesystem::create_directories(taken / "inside");
  EXPECT_FALSE(files.write_fresh(taken, "new").ok());
  EXPECT_TRUE(std::filesystem::is_directory(taken / "inside"));

  const auto victim = folder.path() / "victim.txt";
  test::write_bytes(victim, "the user's own words");
  std::error_code no_links;
  std::filesystem::create_symlink(victim, folder.path() / "run-update.ps1", no_links);
  if (no_links) GTEST_SKIP() << "this system makes no links here: " << no_links.message();
  const auto refused = files.write_fresh(folder.path() / "run-update.ps1", "new");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(test::read_bytes(victim), "the user's own words");
}

// A folder of the user's own is made, or taken when it is a folder and not a link.
TEST(SystemFiles, OwnFoldersAreFoldersNotLinks) {
  test::TempFolder folder;
  const Files& files = system_files();
  const auto own = folder.path() / "VessimoranUpdates";
  ASSERT_TRUE(files.make_own_folder(own).ok());
  EXPECT_TRUE(files.make_own_folder(own).ok());
  EXPECT_TRUE(std::filesystem::is_directory(own));
  EXPECT_FALSE(files.make_own_folder(folder.path() / "missing" / "below").ok());

  test::write_bytes(folder.path() / "a file", "x");
  EXPECT_FALSE(files.make_own_folder(folder.path() / "a file").ok());

  std::error_code no_links;
  std::filesystem::create_directory_symlink(own, folder.path() / "link", no_links);
  if (no_links) GTEST_SKIP() << "this system makes no links here: " << no_links.message();
  const auto refused = files.make_own_folder(folder.path() / "link");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message,
            "A folder the program would write in belongs to another user or is a link, so nothing "
            "was written there.");
}

TEST(SystemFiles, ATailIsTheLastBytesAndTheLengthOfTheWhole) {
  test::TempFolder folder;
  const auto file = folder.path() / "transcript.jsonl";
  test::write_bytes(file, "0123456789");
  const struct {
    std::uint64_t max_bytes;
    std::string bytes;
  } cases[] = {{0, ""}, {3, "789"}, {10, "0123456789"}, {11, "0123456789"}};
  for (const auto& c : cases) {
    const auto tail = system_files().read_tail(file, c.max_bytes);
    ASSERT_TRUE(tail.ok()) << c.max_bytes;
    EXPECT_EQ(tail->length, 10u);
    EXPECT_EQ(tail->bytes, c.bytes) << c.max_bytes;
  }
}

TEST(SystemFiles, FailuresAreTheSystemsDescription) {
  test::TempFolder folder;
  const Files& files = system_files();
  const auto missing = folder.path() / "missing.txt";
  const auto read = files.read_whole(missing);
  ASSERT_FALSE(read.ok());
  EXPECT_TRUE(read.error().message.ends_with(" (os error 2)")) << read.error().message;
  // A folder is neither read nor written as a file.
  EXPECT_FALSE(files.read_whole(folder.path()).ok());
  EXPECT_FALSE(files.write_whole(folder.path(), "x").ok());
  EXPECT_FALSE(files.append(folder.path(), "x").ok());
  EXPECT_EQ(files.describe_error(std::make_error_code(std::errc::resource_unavailable_try_again)),
            "Resource temporarily unavailable (os error 11)");
}

}  // namespace
}  // namespace qm
