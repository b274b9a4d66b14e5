// The system's files as the portable code gets them.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

#if !defined(_WIN32)
// Only a regular file is read, whatever the path names or leads to: a FIFO (which would wait for a
// writer), a device (/dev/zero never ends, /dev/null is no file either) or a folder fails at once,
// and a link to a regular file is followed.
TEST(SystemFiles, OnlyARegularFileIsReadAndNothingElseIsWaitedFor) {
  test::TempFolder folder;
  const auto fifo = folder.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder.path() / "zero");
  std::filesystem::create_symlink("/dev/null", folder.path() / "null");
  std::filesystem::create_symlink(folder.path(), folder.path() / "folder");
  test::write_bytes(folder.path() / "file.txt", "text");
  std::filesystem::create_symlink("file.txt", folder.path() / "link");
  const Files& files = system_files();

  const struct {
    const char* name;
    const char* failure;  // nullptr: read
  } cases[] = {{"fifo", "Invalid argument (os error 22)"},
               {"zero", "Invalid argument (os error 22)"},
               {"null", "Invalid argument (os error 22)"},
               {"folder", "Is a directory (os error 21)"},
               {"link", nullptr}};
  for (const auto& c : cases) {
    const auto path = folder.path() / c.name;
    // The reads run on a thread of their own so that a read that waits fails the test instead of
    // holding it; when one does, writers come and go until the reads have ended.
    auto reads = std::async(std::launch::async, [&files, &path] {
      return std::pair(files.read_whole(path), files.read_tail(path, 3));
    });
    if (reads.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << c.name << ": the read waits";
      while (reads.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
      }
    }
    const auto [whole, tail] = reads.get();
    if (c.failure == nullptr) {
      EXPECT_EQ(whole.value(), "text");
      EXPECT_EQ(tail.value().bytes, "ext");
      continue;
    }
    ASSERT_FALSE(whole.ok()) << c.name;
    EXPECT_EQ(whole.error().message, c.failure) << c.name;
    ASSERT_FALSE(tail.ok()) << c.name;
    EXPECT_EQ(tail.error().message, c.failure) << c.name;
  }
}

TEST(SystemFiles, APathResolvesWhereItsLinksLead) {
  test::TempFolder folder;
  const auto real = std::filesystem::canonical(folder.path());
  test::write_bytes(real / "inner" / "file.txt", "text");
  std::filesystem::create_directory_symlink("inner", real / "alias");
  std::filesystem::create_directory_symlink("/", real / "up");
  const Files& files = system_files();
  EXPECT_EQ(files.resolve_path(real / "alias" / "." / "file.txt").value(),
            real / "inner" / "file.txt");
  EXPECT_EQ(files.resolve_path(real / "up" / real.relative_path() / "alias").value(),
            real / "inner");
  const auto missing = files.resolve_path(real / "alias" / "missing.txt");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
}
#endif

}  // namespace
}  // namespace qm
