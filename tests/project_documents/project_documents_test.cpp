// The workspace, its manifest and the document commands' bodies on real files in a temporary
// folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project_documents/project_documents.h"
#include "project_documents/workspace.h"
#include "support/fake_clock.h"
#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/portable_files.h"
#include "support/temp_folder.h"

namespace qm::project_documents {
namespace {

namespace fs = std::filesystem;

// Exercises the path from environment variables to document text on real files: the workspace
// folder is found from the environment, its manifest gives the list, and documents are read from
// the originals folder beside it. Every test gets a fresh temporary folder, a fake environment
// that points into it and a fake clock, so neither the real user folder nor the present time has a
// part. The tests build the expected paths themselves and compare whole error messages, because
// those messages tell an unreadable file, a damaged manifest, an unsafe path and a missing user
// folder apart.
class ProjectDocuments : public ::testing::Test {
 protected:
  // The two variables name different folders, so a result shows which of them was used.
  ProjectDocuments() {
    env_.set("USERPROFILE", folder_.str());
    env_.set("HOME", (folder_.path() / "home").string());
  }

  // Spelled out here rather than taken from workspace_dir, which is itself tested against this
  // path.
  fs::path workspace() const {
    return folder_.path() / "Documents" / "Vessimoran Games" / "The Dim Fern";
  }
  fs::path manifest() const { return workspace() / ".vmg-project" / "manifest.json"; }
  fs::path originals() const { return workspace() / "01 Originals"; }

  // A success becomes the text "no error", so an unexpected one fails the comparison with a
  // readable message instead of asking for an error that is not there.
  std::string error_of_list() {
    const auto listed = list_project_documents(env_, files_, clock_);
    return listed ? "no error" : listed.error().message;
  }
  std::string error_of_read(std::string_view path) {
    const auto read = read_project_document(env_, files_, path);
    return read ? "no error" : read.error().message;
  }

  test::TempFolder folder_;
  test::FakeEnv env_;
  test::PortableFiles files_;
  test::FakeClock clock_;
};

TEST_F(ProjectDocuments, TheWorkspaceIsUnderTheUserFolder) {
  EXPECT_EQ(workspace_dir(env_).value(), workspace());
  // An empty value is not the same as an unset one: HOME is still set here, yet it is not used,
  // and the path starts at "Documents".
  env_.set("USERPROFILE", "");
  EXPECT_EQ(workspace_dir(env_).value(), fs::path("Documents/Vessimoran Games/The Dim Fern"))
      << "set but empty: relative to the current folder";
  // From here the systems differ: elsewhere HOME is tried next and must be unset too before the
  // error appears, while on Windows the missing USERPROFILE is enough.
  env_.unset("USERPROFILE");
#if !defined(_WIN32)
  EXPECT_EQ(workspace_dir(env_).value(),
            folder_.path() / "home" / "Documents" / "Vessimoran Games" / "The Dim Fern")
      << "HOME stands in";
  env_.unset("HOME");
#endif
  EXPECT_EQ(workspace_dir(env_).error().message, "Windows could not locate your user folder.");
}

TEST_F(ProjectDocuments, WithoutAManifestTheListIsEmptyAndTheDefaultManifestIsMadeInMemory) {
  const auto none = list_project_documents(env_, files_, clock_);
  ASSERT_TRUE(none.ok()) << "not even the workspace folder exists";
  EXPECT_TRUE(none->empty());

  // The manifest's folder exists now but the manifest does not, so the last check of this part
  // shows that loading leaves the file out even where there is a place for it.
  fs::create_directories(manifest().parent_path());
  const auto loaded = load_workspace_manifest(files_, workspace(), clock_);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->project_name, "The Dim Fern");
  EXPECT_EQ(loaded->dropbox_root, "/Vessimoran Games/The Dim Fern");
  EXPECT_EQ(loaded->workspace_path, workspace().string());
  EXPECT_EQ(loaded->created_at, "1760000000");
  EXPECT_EQ(loaded->last_download_at, std::nullopt);
  EXPECT_FALSE(loaded->upload_enabled);
  EXPECT_TRUE(loaded->files.empty());
  EXPECT_FALSE(fs::exists(manifest())) << "nothing is written";

  // Times before 1970 are held at zero: -1500 ms gives "0", not "-1" or "-2".
  clock_.set_wall_ms(-1500);
  EXPECT_EQ(unix_timestamp_text(clock_), "0");
  // Part seconds are cut off, not rounded: 1999 ms gives "1".
  clock_.set_wall_ms(1999);
  EXPECT_EQ(unix_timestamp_text(clock_), "1");
}

TEST_F(ProjectDocuments, TheDefaultManifestNamesAWorkspaceWithBrokenUnitsInText) {
  // A lone surrogate on Windows, a byte that is not UTF-8 elsewhere: one U+FFFD in the manifest.
  using Unit = fs::path::value_type;
  // The size of a path unit picks the broken value: a high surrogate with no partner for two-byte
  // units, and for one-byte units 0xFF, which occurs nowhere in UTF-8.
  const Unit broken =
      sizeof(Unit) == sizeof(char16_t) ? static_cast<Unit>(0xD800) : static_cast<Unit>(0xFF);
  // The name is built from native units, since a conversion from text could refuse or alter the
  // broken one. No such folder has to exist: the default manifest is made from the path alone.
  fs::path::string_type name = (folder_.path() / "W").native();
  name.push_back(broken);
  const auto made = default_workspace_manifest(fs::path(name), clock_);
  EXPECT_EQ(made.workspace_path, (folder_.path() / "W").string() + "\xEF\xBF\xBD");
}

TEST_F(ProjectDocuments, ListsTheManifestsFilesInOrder) {
  // The first file is in the object form without a revisionId, the second in the array form with
  // its values by position. Their names are not in alphabetical order, so a sorted list would
  // fail.
  test::write_bytes(manifest(),
                    R"({"projectName":"x","dropboxRoot":"y","workspacePath":"z","createdAt":"c",)"
                    R"("uploadEnabled":false,"files":[)"
                    R"({"dropboxPath":"/d/b.md","localRelativePath":"b.md","contentHash":"h",)"
                    R"("downloadedAt":"t","byteCount":18446744073709551615,"status":"synced"},)"
                    R"(["/d/a.md","sub/a.md","rev-2","h2","t2",0,"stale"]]})");
  const auto listed = list_project_documents(env_, files_, clock_);
  ASSERT_TRUE(listed.ok()) << listed.error().message;
  Json answer = Json::array();
  for (const auto& document : *listed) answer.push_back(document.to_json());
  // A missing revisionId is answered as null, and contentHash and downloadedAt are left out. The
  // byte count 2^64-1 must come back digit for digit; a pass through a double would turn it into
  // 2^64.
  EXPECT_EQ(dump_json(answer),
            R"([{"dropboxPath":"/d/b.md","localRelativePath":"b.md","revisionId":null,)"
            R"("byteCount":18446744073709551615,"status":"synced"},)"
            R"({"dropboxPath":"/d/a.md","localRelativePath":"sub/a.md","revisionId":"rev-2",)"
            R"("byteCount":0,"status":"stale"}])");
}

TEST_F(ProjectDocuments, AManifestThatCannotBeReadOrIsDamaged) {
  const std::string unreadable = "The local project inventory could not be read.";
  const std::string damaged = "The local project inventory is damaged and was not changed.";
  // A folder in the manifest's place exists but cannot be read as a file, which must not be taken
  // for the missing manifest that gives an empty list.
  fs::create_directories(manifest());
  EXPECT_EQ(error_of_list(), unreadable) << "a folder";
  // The empty folder has to go before a file can be written under the same name.
  fs::remove(manifest());
  // Bytes that are not UTF-8 count as a failed read, before any parsing. The empty text and the
  // byte-order mark below are valid UTF-8, so they get as far as the parser and are reported as
  // damage.
  test::write_bytes(manifest(), "{\"projectName\":\"\xFF\"}");
  EXPECT_EQ(error_of_list(), unreadable) << "not UTF-8";
  test::write_bytes(manifest(), "");
  EXPECT_EQ(error_of_list(), damaged) << "empty";
  test::write_bytes(manifest(), "\xEF\xBB\xBF{}");
  EXPECT_EQ(error_of_list(), damaged) << "a byte-order mark";

  // The documents are read all the same: reading never opens the manifest.
  test::write_bytes(originals() / "doc.md", "text");
  // The manifest still holds the damaged text written just above.
  EXPECT_EQ(read_project_document(env_, files_, "doc.md").value(), "text");
}

TEST_F(ProjectDocuments, ReadsDocumentsUnderTheOriginalsFolder) {
  // Line ends must come back as they are on disk, with no CR LF turned into LF.
  test::write_bytes(originals() / "a" / "b.txt", "in a\r\nwith CR LF");
  test::write_bytes(originals() / "empty.txt", "");
  // A document keeps its byte-order mark, which the reader hands on as U+FEFF; in the manifest the
  // same three bytes count as damage.
  test::write_bytes(originals() / "bom.txt", "\xEF\xBB\xBFhello");
#if !defined(_WIN32)  // on Windows a colon names a stream of the file "1", and dots end no name
  test::write_bytes(originals() / "1:x", "colon");
  test::write_bytes(originals() / "...", "three dots");
#endif
  test::write_bytes(originals() / "unlisted.md", "not in any manifest");
  struct Case {
    const char* path;
    std::string text;
  };
  // Empty and "." components in the middle of a path are harmless, so three spellings reach the
  // same file. An empty file is a success with an empty text, not an error.
  for (const Case& c :
       {Case{"a/b.txt", "in a\r\nwith CR LF"}, Case{"a/./b.txt", "in a\r\nwith CR LF"},
        Case{"a//b.txt", "in a\r\nwith CR LF"}, Case{"empty.txt", ""},
        Case{"bom.txt", "\uFEFFhello"}, Case{"unlisted.md", "not in any manifest"}}) {
    const auto read = read_project_document(env_, files_, c.path);
    ASSERT_TRUE(read.ok()) << c.path << ": " << read.error().message;
    EXPECT_EQ(*read, c.text) << c.path;
  }
#if !defined(_WIN32)
  // A drive needs a letter before the colon, so "1:x" passes where "C:x" is refused.
  EXPECT_EQ(read_project_document(env_, files_, "1:x").value(), "colon")
      << "a plain name to the rule";
  EXPECT_EQ(read_project_document(env_, files_, "...").value(), "three dots");
#endif
}

TEST_F(ProjectDocuments, DocumentsThatCannotBeReadAndUnsafePaths) {
  const std::string unreadable = "That project file could not be read from the local workspace.";
  const std::string unsafe = "That project file path is unsafe.";
  // A folder has an acceptable path, so it fails at the read and not at the path check.
  fs::create_directories(originals() / "folder");
  test::write_bytes(originals() / "latin1.txt", "caf\xE9");
#if !defined(_WIN32)
  // On this system these are ordinary files; they are refused all the same, as on Windows.
  test::write_bytes(originals() / "CON", "console");
  test::write_bytes(originals() / "nul.txt", "null");
#endif
  // This file exists, so the refusal of "../outside.txt" below comes from the path and not from a
  // missing file.
  test::write_bytes(workspace() / "outside.txt", "outside");
  EXPECT_EQ(error_of_read("missing.txt"), unreadable);
  EXPECT_EQ(error_of_read("folder"), unreadable);
  EXPECT_EQ(error_of_read("latin1.txt"), unreadable);
  for (const char* path : {"CON", "nul.txt", "../outside.txt", "", "/etc/passwd", "C:x"}) {
    EXPECT_EQ(error_of_read(path), unsafe) << path;
  }
  // The length 8 keeps the NUL and the ".txt" after it in the string; without it the text would
  // end at "CON" and repeat the first case of the loop.
  EXPECT_EQ(error_of_read(std::string("CON\0.txt", 8)), unsafe);

  env_.unset("USERPROFILE");
  env_.unset("HOME");
  // The path is unsafe as well, so the message shows which check runs first.
  EXPECT_EQ(error_of_read("../outside.txt"), "Windows could not locate your user folder.")
      << "the user folder comes first";
  EXPECT_EQ(error_of_list(), "Windows could not locate your user folder.");
}

#if !defined(_WIN32)  // this system's links; the tests' files follow none on Windows
TEST_F(ProjectDocuments, APathThatALinkLeadsOutOfTheDocumentsFolderIsUnsafe) {
  const std::string unsafe = "That project file path is unsafe.";
  test::write_bytes(folder_.path() / "secret.txt", "outside the workspace");
  test::write_bytes(workspace() / "beside.txt", "in the workspace, not a document");
  test::write_bytes(originals() / "inner" / "notes.md", "notes");
  // Through this link any absolute path can be written as a relative one with no ".." in it, so a
  // check of the text alone would let it pass.
  fs::create_directory_symlink("/", originals() / "up");
  // A relative target is resolved from the folder that holds the link, so this one leads to the
  // workspace, one level above the documents.
  fs::create_directory_symlink("..", originals() / "parent");
  fs::create_symlink(folder_.path() / "secret.txt", originals() / "secret.md");
  fs::create_directory_symlink("inner", originals() / "alias");
  // "alias" leads to "inner", so the new link is really made there and is read below as
  // "inner/again.md". Its target climbs out of "inner" and comes back, without leaving the
  // documents folder.
  fs::create_symlink("../inner/notes.md", originals() / "alias" / "again.md");

  // The path without its root can be appended to "up/". Making it canonical first removes links in
  // the temporary folder's own path.
  const auto secret = fs::canonical(folder_.path() / "secret.txt").relative_path().string();
  for (const std::string& path :
       std::vector<std::string>{"up/" + secret, "parent/beside.txt", "secret.md"}) {
    EXPECT_EQ(error_of_read(path), unsafe) << path;
  }
  // Links that stay inside are followed.
  EXPECT_EQ(read_project_document(env_, files_, "alias/notes.md").value(), "notes");
  EXPECT_EQ(read_project_document(env_, files_, "inner/again.md").value(), "notes");
}

// What a document must stay inside is the folder the link leads to. Comparing a resolved document
// with the unresolved folder path would refuse every file here.
TEST_F(ProjectDocuments, TheDocumentsFolderItselfMayBeALink) {
  test::write_bytes(folder_.path() / "elsewhere" / "notes.md", "notes");
  // The workspace is made without its originals folder, because the link takes that name.
  fs::create_directories(workspace());
  fs::create_directory_symlink(folder_.path() / "elsewhere", originals());
  EXPECT_EQ(read_project_document(env_, files_, "notes.md").value(), "notes");
}
#endif

#if defined(_WIN32)
// A backslash separates components here, so "a\\CON" must be recognised as a device name inside a
// folder.
TEST_F(ProjectDocuments, OnWindowsBackslashesSeparateAndDeviceNamesAreNeverOpened) {
  test::write_bytes(originals() / "a" / "b.txt", "in a");
  EXPECT_EQ(read_project_document(env_, files_, "a\\b.txt").value(), "in a");
  EXPECT_EQ(read_project_document(env_, files_, "a\\.\\b.txt").value(), "in a");
  // Each of these would open a device (the null device answers an empty text) or the console.
  for (const char* path : {"NUL", "nul.txt", "a\\CON", "COM1.log", "NUL .md"}) {
    EXPECT_EQ(error_of_read(path), "That project file path is unsafe.") << path;
  }
}
#endif

}  // namespace
}  // namespace qm::project_documents
