// quillomead-driver answers the project document commands from a workspace under the user folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/driver_replies.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(ProjectDocumentsDriver, ListsAndReadsTheWorkspaceDocuments) {
  test::TempFolder folder;
  test::set_variable("USERPROFILE", folder.str());
  test::set_variable("LOCALAPPDATA", (folder.path() / "local").string());
  const auto workspace = folder.path() / "Documents" / "Vessimoran Games" / "The Dim Fern";
  const auto manifest = workspace / ".vmg-project" / "manifest.json";

  auto replies = test::driver_replies(QM_DRIVER, {R"({"id":1,"cmd":"list_project_documents"})"});
  EXPECT_EQ(replies[1], parse_json(R"({"id":1,"ok":true,"value":[]})"));

  test::write_bytes(manifest,
                    R"({"projectName":"The Dim Fern","dropboxRoot":"/r","workspacePath":"w",)"
                    R"("createdAt":"1","lastDownloadAt":null,"uploadEnabled":true,"files":[)"
                    R"({"dropboxPath":"/r/Notes.md","localRelativePath":"Chapter 1/Notes.md",)"
                    R"("revisionId":null,"contentHash":"c","downloadedAt":"2","byteCount":9,)"
                    R"("status":"downloaded","note":"ignored"}]})");
  test::write_bytes(workspace / "01 Originals" / "Chapter 1" / "Notes.md", "Fern \xE2\x9C\x93\n");
#if !defined(_WIN32)  // on Windows the name opens the AUX device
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
  EXPECT_EQ(replies[2], parse_json(R"({"id":2,"ok":true,"value":[{"dropboxPath":"/r/Notes.md",)"
                                   R"("localRelativePath":"Chapter 1/Notes.md","revisionId":null,)"
                                   R"("byteCount":9,"status":"downloaded"}]})"));
  EXPECT_EQ(replies[3],
            parse_json(R"({"id":3,"ok":false,"error":"That project file path is unsafe."})"));
  EXPECT_EQ(replies[4], parse_json(R"({"id":4,"ok":true,"value":"Fern ✓\n"})"));
  EXPECT_EQ(replies[5],
            parse_json(R"({"id":5,"ok":false,"error":"That project file path is unsafe."})"));
  EXPECT_EQ(replies[6],
            parse_json(R"({"id":6,"ok":false,"error":)"
                       R"("That project file could not be read from the local workspace."})"));
  EXPECT_EQ(replies[7]["ok"], false);
  EXPECT_EQ(replies[7]["error"],
            "invalid args `localRelativePath` for command `read_project_document`: command "
            "read_project_document missing required key localRelativePath");
  EXPECT_EQ(replies[8]["ok"], false);

  test::write_bytes(manifest, R"({"projectName":"The Dim Fern"} trailing)");
  replies = test::driver_replies(QM_DRIVER, {R"({"id":9,"cmd":"list_project_documents"})"});
  EXPECT_EQ(replies[9],
            parse_json(R"({"id":9,"ok":false,"error":)"
                       R"("The local project inventory is damaged and was not changed."})"));
}

}  // namespace
}  // namespace qm
