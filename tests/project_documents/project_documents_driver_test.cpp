// quillomead-driver answers the project document commands from a workspace under the user folder.
#include <gtest/gtest.h>

#include <cstdlib>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "support/driver_replies.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Takes one workspace through three states: absent, holding a valid manifest, and holding a
// damaged one. Each call to driver_replies sends a batch of requests, and the replies are looked
// up by request id.
TEST(ProjectDocumentsDriver, ListsAndReadsTheWorkspaceDocuments) {
  test::TempFolder folder;
  // Both variables are set before the first driver call, so that its folders lie inside the
  // temporary one.
  test::set_variable("USERPROFILE", folder.str());
  test::set_variable("LOCALAPPDATA", (folder.path() / "local").string());
  const auto workspace = folder.path() / "Documents" / "Vessimoran Games" / "The Dim Fern";
  const auto manifest = workspace / ".vmg-project" / "manifest.json";

  auto replies = test::driver_replies(QM_DRIVER, {R"({"id":1,"cmd":"list_project_documents"})"});
  // No workspace exists yet, and that counts as an empty list, not as an error.
  EXPECT_EQ(replies[1], parse_json(R"({"id":1,"ok":true,"value":[]})"));

  test::write_bytes(manifest,
                    R"({"projectName":"The Dim Fern","dropboxRoot":"/r","workspacePath":"w",)"
                    R"("createdAt":"1","lastDownloadAt":null,"uploadEnabled":true,"files":[)"
                    R"({"dropboxPath":"/r/Notes.md","localRelativePath":"Chapter 1/Notes.md",)"
                    R"("revisionId":null,"contentHash":"c","downloadedAt":"2","byteCount":9,)"
                    R"("status":"downloaded","note":"ignored"}]})");
  // The text is 4 letters, a space, 3 bytes for the check mark and a line feed, 9 bytes in all,
  // which matches byteCount in the manifest.
  test::write_bytes(workspace / "01 Originals" / "Chapter 1" / "Notes.md", "Fern \xE2\x9C\x93\n");
#if !defined(_WIN32)  // on Windows the name opens the AUX device
  // The file really exists here, so the refusal expected for aux.md comes from its name and not
  // from a failed read.
  test::write_bytes(workspace / "01 Originals" / "aux.md", "not a device here");
#endif
  replies = test::driver_replies(
      QM_DRIVER,
      {R"({"id":2,"cmd":"list_project_documents"})",
       R"({"id":3,"cmd":"read_project_document","args":{"localRelativePath":"Chapter 1\\..\\..\\x"}})",
       R"({"id":4,"cmd":"read_project_document","args":{"localRelativePath":"Chapter 1/Notes.md"}})",
       R"({"id":5,"cmd":"read_project_document","args":{"localRelativePath":"aux.md"}})",
       R"({"id":6,"cmd":"read_project_document","args":{"localRelativePath":"gone.md"}})",
       R"({"id":7,"cmd":"read_project_document","args":{}})",
       R"({"id":8,"cmd":"read_project_document","args":{"localRelativePath":7}})"});
  // Only five members of each entry are passed on; contentHash, downloadedAt and the unknown note
  // are left out.
  EXPECT_EQ(replies[2], parse_json(R"({"id":2,"ok":true,"value":[{"dropboxPath":"/r/Notes.md",)"
                                   R"("localRelativePath":"Chapter 1/Notes.md","revisionId":null,)"
                                   R"("byteCount":9,"status":"downloaded"}]})"));
  // Once the JSON is decoded the path is Chapter 1\..\..\x, which climbs one level above its
  // start. Backslashes must count as separators on every platform for this to be refused.
  EXPECT_EQ(replies[3],
            parse_json(R"({"id":3,"ok":false,"error":"That project file path is unsafe."})"));
  EXPECT_EQ(replies[4], parse_json(R"({"id":4,"ok":true,"value":"Fern ✓\n"})"));
  EXPECT_EQ(replies[5],
            parse_json(R"({"id":5,"ok":false,"error":"That project file path is unsafe."})"));
  // A well-formed path to a missing file gets the sentence for failed reads, not the one for
  // unsafe paths.
  EXPECT_EQ(replies[6],
            parse_json(R"({"id":6,"ok":false,"error":)"
                       R"("That project file could not be read from the local workspace."})"));
  EXPECT_EQ(replies[7]["ok"], false);
  EXPECT_EQ(replies[7]["error"],
            "invalid args `localRelativePath` for command `read_project_document`: command "
            "read_project_document missing required key localRelativePath");
  // A number where a string belongs is refused too; only the refusal is checked, not its wording.
  EXPECT_EQ(replies[8]["ok"], false);

  // The object is complete, but text follows it, so the manifest must be judged as a whole and not
  // up to the first closing brace.
  test::write_bytes(manifest, R"({"projectName":"The Dim Fern"} trailing)");
  replies = test::driver_replies(QM_DRIVER, {R"({"id":9,"cmd":"list_project_documents"})"});
  EXPECT_EQ(replies[9],
            parse_json(R"({"id":9,"ok":false,"error":)"
                       R"("The local project inventory is damaged and was not changed."})"));
}

#if !defined(_WIN32)
// A FIFO or a device where the manifest or a document should be: the command answers its
// could-not-be-read sentence at once, and every later command answers too.
TEST(ProjectDocumentsDriver, AFifoOrADeviceInTheWorkspaceIsUnreadableAndHoldsNothingUp) {
  test::TempFolder folder;
  const auto workspace = folder.path() / "Documents" / "Vessimoran Games" / "The Dim Fern";
  const auto manifest = workspace / ".vmg-project" / "manifest.json";
  const auto originals = workspace / "01 Originals";
  fs::create_directories(manifest.parent_path());
  fs::create_directories(originals);
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  ASSERT_EQ(::mkfifo(manifest.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((originals / "pipe.md").c_str(), 0600), 0);
  // Reading /dev/zero never reaches an end, so reading it whole would not return.
  fs::create_symlink("/dev/zero", originals / "zero.md");
  test::write_bytes(originals / "notes.md", "notes");

  test::TempFolder local;
  // One process serves the whole test, so a command that hung would also keep the later ones from
  // being answered.
  test::ChildProcess driver({QM_DRIVER}, {.environment = {{"USERPROFILE", folder.str()},
                                                          {"LOCALAPPDATA", local.str()},
                                                          {"DISPLAY", std::nullopt}}});
  // The args text is spliced in as raw JSON and must be valid by itself. A reply that does not
  // parse becomes the string "no reply", which fails the comparison instead of breaking the test.
  const auto ask = [&driver](int id, const std::string& command, const std::string& args) {
    return parse_json(test::driver_reply(driver, id,
                                         R"({"id":)" + std::to_string(id) + R"(,"cmd":")" +
                                             command + R"(","args":)" + args + "}"))
        .value_or(Json("no reply"));
  };
  // Builds the whole expected reply, so a wrong id or an extra member fails as well as a wrong
  // sentence.
  const auto failed = [](int id, const std::string& sentence) {
    return Json{{"id", id}, {"ok", false}, {"error", sentence}};
  };
  const std::string inventory = "The local project inventory could not be read.";
  const std::string document = "That project file could not be read from the local workspace.";

  EXPECT_EQ(ask(1, "list_project_documents", "{}"), failed(1, inventory)) << "a FIFO";
  EXPECT_EQ(ask(2, "read_project_document", R"({"localRelativePath":"pipe.md"})"),
            failed(2, document));
  // The link's target lies outside the documents folder, so the path is refused as unsafe, while
  // pipe.md lies inside and fails only as unreadable.
  EXPECT_EQ(ask(3, "read_project_document", R"({"localRelativePath":"zero.md"})"),
            failed(3, "That project file path is unsafe."))
      << "a link out of the documents folder";
  // The FIFO has to go first, since a symlink cannot be created over an existing name.
  fs::remove(manifest);
  fs::create_symlink("/dev/zero", manifest);
  EXPECT_EQ(ask(4, "list_project_documents", "{}"), failed(4, inventory)) << "an endless device";
  // A document can still be read while the manifest is unreadable.
  EXPECT_EQ(ask(5, "read_project_document", R"({"localRelativePath":"notes.md"})"),
            parse_json(R"({"id":5,"ok":true,"value":"notes"})"));
}
#endif

}  // namespace
}  // namespace qm
