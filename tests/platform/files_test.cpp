// The system's files as the portable code gets them.
#include "platform/files.h"

#include <gtest/gtest.h>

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
