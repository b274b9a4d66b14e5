#include "mute_others/muted_list.h"

#include <gtest/gtest.h>

#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/portable_files.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;

TEST(MutedListText, InstancesThenAppLinesWithoutAFinalLineFeed) {
  struct Case {
    MutedIds ids;
    std::string text;
  };
  const Case cases[] = {
      {{{}, {}}, ""},
      {{{"{0.0.0}|one", "{0.0.0}|two"}, {}}, "{0.0.0}|one\n{0.0.0}|two"},
      {{{}, {"S"}}, "app\tS"},
      {{{"first", "second"}, {"S"}}, "first\nsecond\napp\tS"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(muted_list_text(c.ids), c.text);
    const auto back = parse_muted_list(c.text);
    EXPECT_EQ(back.instances, c.ids.instances);
    EXPECT_EQ(back.sessions, c.ids.sessions);
  }
}

TEST(MutedListText, ReadsLinesAsTheProgramWroteThemOrAsAnEditorLeftThem) {
  struct Case {
    std::string text;
    Ids instances;
    Ids sessions;
  };
  const Case cases[] = {
      {"a\r\r\nb\r\n\r\nc", {"a", "b", "c"}, {}},         // every CR at a line end, blank lines
      {"app\t\napp\t   \napp", {"app"}, {}},              // "app" and a TAB alone: nothing
      {"  app\tX\napp\t Y \u3000", {"app\tX"}, {"Y"}},    // leading blanks: an instance line
      {"\u00a0id\t\napp\tS\napp\tS\nid", {"id"}, {"S"}},  // Unicode white space; twice is once
      {"good\n\xff\xfe bad\napp\t\xc3\x28\napp\tkept", {"good"}, {"kept"}},  // bad lines skipped
  };
  for (const auto& c : cases) {
    const auto ids = parse_muted_list(c.text);
    EXPECT_EQ(ids.instances, c.instances) << c.text;
    EXPECT_EQ(ids.sessions, c.sessions) << c.text;
  }
}

TEST(MutedListText, ALongListHasEachIdentifierOnceWhereItFirstCame) {
  // 20,000 instance lines that name each of 10,000 identifiers twice, the second time in the
  // reverse order, each followed by an "app" line of one of 500 session identifiers in turn.
  std::string text;
  Ids instances;
  Ids sessions;
  for (int line = 0; line < 20000; ++line) {
    const int instance = line < 10000 ? line : 19999 - line;
    if (line < 10000) instances.push_back("pulse-1-" + std::to_string(instance));
    if (line < 500) sessions.push_back("player " + std::to_string(line));
    text += "pulse-1-" + std::to_string(instance) + "\napp\tplayer " + std::to_string(line % 500) +
            "\n";
  }
  const auto ids = parse_muted_list(text);
  EXPECT_EQ(ids.instances, instances);
  EXPECT_EQ(ids.sessions, sessions);
}

TEST(MutedIds, AppendedAreOnlyTheNewOnesInTheirOrder) {
  struct Case {
    Ids list;
    Ids ids;
    Ids after;
  };
  const Case cases[] = {
      {{}, {}, {}},
      {{}, {"b", "", "a", "b", "c", "a"}, {"b", "a", "c"}},
      {{"a", "b"}, {"b", "c", "", "a", "c", "d"}, {"a", "b", "c", "d"}},
      {{"x"}, {"x", "x"}, {"x"}},
  };
  for (auto c : cases) {
    append_new_ids(c.list, c.ids);
    EXPECT_EQ(c.list, c.after);
  }
}

class MutedListFile : public ::testing::Test {
 protected:
  MutedListFile() { env_.set("LOCALAPPDATA", temp_.str()); }
  std::filesystem::path path() const {
    return temp_.path() / "Quillomead" / "muted-by-quillomead.txt";
  }

  test::TempFolder temp_;
  test::FakeEnv env_;
  test::PortableFiles files_;
};

TEST_F(MutedListFile, IsWrittenWithItsFolderAndDeletedWhenNothingIsLeft) {
  ASSERT_EQ(muted_list_path(env_), path());
  update_muted_list(env_, files_, {{"i"}, {"S"}});
  EXPECT_EQ(test::read_bytes(path()), "i\napp\tS");
  const auto read = read_muted_list(env_, files_);
  EXPECT_EQ(read.instances, Ids{"i"});
  EXPECT_EQ(read.sessions, Ids{"S"});

  update_muted_list(env_, files_, {});
  EXPECT_FALSE(std::filesystem::exists(path()));
  update_muted_list(env_, files_, {});  // deleting a missing file is no error
  EXPECT_TRUE(read_muted_list(env_, files_).instances.empty());
}

TEST_F(MutedListFile, ReplacesTheOldFileWholeThroughARename) {
  update_muted_list(env_, files_, {{"old"}, {}});
  // A second name for the old file: a rename leaves it whole, a rewrite in place would not.
  const auto link = temp_.path() / "old-list";
  std::filesystem::create_hard_link(path(), link);
  update_muted_list(env_, files_, {{"new", "newer"}, {"S"}});
  EXPECT_EQ(test::read_bytes(path()), "new\nnewer\napp\tS");
  EXPECT_EQ(test::read_bytes(link), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path().parent_path()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left behind
}

TEST_F(MutedListFile, AFailedWriteLeavesTheOldListAndNoTemporaryFile) {
  update_muted_list(env_, files_, {{"old"}, {}});
  files_.refuse("No space left on device (os error 28)");
  update_muted_list(env_, files_, {{"new"}, {}});
  EXPECT_EQ(test::read_bytes(path()), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path().parent_path()),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_TRUE(read_muted_list(env_, files_).instances.empty()) << "the refusal covers reads too";
}

TEST(MutedListPath, NoneWithoutADataFolder) {
  const test::FakeEnv env;
  const test::PortableFiles files;
  EXPECT_FALSE(muted_list_path(env));
  update_muted_list(env, files, {{"i"}, {}});  // nothing to write to, nothing thrown
  EXPECT_TRUE(read_muted_list(env, files).instances.empty());
}

}  // namespace
}  // namespace qm
