// The reading rules of the local project inventory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project_documents/workspace_manifest.h"

namespace qm::project_documents {
namespace {

// Checks which JSON texts count as a manifest and what a parsed one holds. A valid file object and
// a valid manifest serve as the base, and the helpers change one part at a time, so a refusal can
// be traced to that part. A table then pairs texts with the expected verdict, while the tests
// around it look at the values read. Records may come as objects or as arrays with values by
// position, and both forms are covered.
const std::string kFile =
    R"({"dropboxPath":"/Vessimoran Games/The Dim Fern/a.md","localRelativePath":"a.md",)"
    R"("revisionId":"r1","contentHash":"h","downloadedAt":"t","byteCount":12,"status":"ok"})";

// A manifest object with the given files and, before them, extra members (each ending in ",").
std::string manifest(const std::string& files = "[" + kFile + "]", const std::string& extra = "") {
  // The extra members are pasted in front of "files" as raw text, which is why they must bring
  // their own comma. The doubled backslashes stand in the JSON itself, and the parsed path has
  // single ones.
  return R"({"projectName":"The Dim Fern","dropboxRoot":"/Vessimoran Games/The Dim Fern",)"
         R"("workspacePath":"C:\\Users\\u\\Documents","createdAt":"1700000000",)"
         R"("lastDownloadAt":"1700000100","uploadEnabled":true,)" +
         extra + R"("files":)" + files + "}";
}

// The file object with one member replaced (or removed, with an empty value).
std::string file_with(const std::string& key, const std::string& value) {
  // The outer braces are taken off, which leaves the members separated by commas.
  std::string members = kFile.substr(1, kFile.size() - 2);
  std::string out = "{";
  std::size_t start = 0;
  bool first = true;
  while (start < members.size()) {
    // Members hold no commas inside their values here.
    std::size_t end = members.find(',', start);
    // The last member has no comma after it. Its end is the end of the text, and the next start
    // lies one past that, which ends the loop.
    if (end == std::string::npos) end = members.size();
    const std::string member = members.substr(start, end - start);
    // Moved on before the member is looked at, so that leaving one out below still makes progress.
    start = end + 1;
    std::string text = member;
    // The closing quote and the colon belong to the match, so a key that is merely the beginning
    // of another does not match it.
    if (member.starts_with("\"" + key + "\":")) {
      if (value.empty()) continue;
      // The value goes in as raw JSON, so a text needs its own quotes and one value can bring
      // further members: "ok","status":"ok" for the key status yields that key twice.
      text = "\"" + key + "\":" + value;
    }
    // The comma depends on what has been written and not on the position, so removing the first
    // member leaves no comma at the front.
    out += (first ? "" : ",") + text;
    first = false;
  }
  return out + "}";
}

TEST(WorkspaceManifest, ReadsTheRecordAndItsFiles) {
  const auto parsed = parse_workspace_manifest(manifest());
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->project_name, "The Dim Fern");
  EXPECT_EQ(parsed->dropbox_root, "/Vessimoran Games/The Dim Fern");
  EXPECT_EQ(parsed->workspace_path, "C:\\Users\\u\\Documents");
  EXPECT_EQ(parsed->created_at, "1700000000");
  // Comparing the optional directly also covers a missing value, which is unequal to any text.
  EXPECT_EQ(parsed->last_download_at, "1700000100");
  EXPECT_TRUE(parsed->upload_enabled);
  ASSERT_EQ(parsed->files.size(), 1u);
  const WorkspaceFile& file = parsed->files[0];
  EXPECT_EQ(file.dropbox_path, "/Vessimoran Games/The Dim Fern/a.md");
  EXPECT_EQ(file.local_relative_path, "a.md");
  EXPECT_EQ(file.revision_id, "r1");
  EXPECT_EQ(file.content_hash, "h");
  EXPECT_EQ(file.downloaded_at, "t");
  EXPECT_EQ(file.byte_count, 12u);
  EXPECT_EQ(file.status, "ok");
}

TEST(WorkspaceManifest, AcceptedAndDamagedTexts) {
  // The text is kept beside its description, and both are printed when a verdict is wrong.
  struct Case {
    const char* what;
    std::string text;
    bool accepted;
  };
  const std::string two_files = "[" + kFile + "," + kFile + "]";
  // Some rules show only when cases are read in pairs. A repeated known key is damage, but a
  // repeated unknown key is not, nor are known names inside an unknown value. An optional value
  // may be null or missing in an object, but in an array it must be there as null, since the
  // values after it would move. Byte counts are whole numbers up to 2^64-1, so 1.0 and 1e3 are
  // refused although they are whole in value. The depth limit also holds inside an unknown value
  // that is otherwise ignored.
  const std::vector<Case> cases = {
      {"surrounding spaces and line breaks", " \r\n\t" + manifest() + "\r\n \n", true},
      {"an empty text", "", false},
      {"only spaces", "  \n", false},
      {"a byte-order mark before it", "\xEF\xBB\xBF" + manifest(), false},
      {"a second object after it", manifest() + manifest(), false},
      {"a stray comma after it", manifest() + ",", false},
      {"a trailing comma inside", manifest("[" + kFile + ",]"), false},
      {"a comment", "/* c */" + manifest(), false},
      {"no files", manifest("[]"), true},
      {"files missing",
       R"({"projectName":"p","dropboxRoot":"r","workspacePath":"w",)"
       R"("createdAt":"c","uploadEnabled":false})",
       false},
      {"uploadEnabled missing",
       R"({"projectName":"p","dropboxRoot":"r","workspacePath":"w",)"
       R"("createdAt":"c","files":[]})",
       false},
      {"uploadEnabled as a string",
       R"({"projectName":"p","dropboxRoot":"r","workspacePath":"w",)"
       R"("createdAt":"c","uploadEnabled":"true","files":[]})",
       false},
      {"lastDownloadAt null and missing, revisionId null and missing",
       R"({"projectName":"p","dropboxRoot":"r","workspacePath":"w","createdAt":"c",)"
       R"("lastDownloadAt":null,"uploadEnabled":false,"files":[)" +
           file_with("revisionId", "null") + "," + file_with("revisionId", "") + "]}",
       true},
      {"lastDownloadAt as a number",
       R"({"projectName":"p","dropboxRoot":"r","workspacePath":"w","createdAt":"c",)"
       R"("lastDownloadAt":5,"uploadEnabled":false,"files":[]})",
       false},
      {"a required text null", manifest("[" + file_with("status", "null") + "]"), false},
      {"a required text missing", manifest("[" + file_with("contentHash", "") + "]"), false},
      {"unknown keys at both levels, with nested values",
       manifest("[" + file_with("status", R"("ok","extra":{"a":[1,{"b":null}]})") + "]",
                R"("other":[{"x":1},[2]],"again":{},)"),
       true},
      {"an unknown key twice", manifest("[]", R"("x":1,"x":2,)"), true},
      {"a known key twice", manifest("[]", R"("projectName":"again",)"), false},
      {"a known key twice in a file",
       manifest("[" + file_with("status", R"("ok","status":"ok")") + "]"), false},
      {"a known key twice in a file of the array form",
       R"(["p","r","w","c",null,false,[)" + file_with("status", R"("ok","status":"ok")") + "]]",
       false},
      {"a known key twice inside an unknown value",
       manifest("[]", R"("other":{"files":1,"files":2},)"), true},
      {"keys are matched with case", manifest("[]", R"("ProjectName":"x",)"), true},
      {"byteCount 0", manifest("[" + file_with("byteCount", "0") + "]"), true},
      {"byteCount 2^64-1", manifest("[" + file_with("byteCount", "18446744073709551615") + "]"),
       true},
      {"byteCount 2^64", manifest("[" + file_with("byteCount", "18446744073709551616") + "]"),
       false},
      {"byteCount -1", manifest("[" + file_with("byteCount", "-1") + "]"), false},
      {"byteCount 1.0", manifest("[" + file_with("byteCount", "1.0") + "]"), false},
      {"byteCount 1e3", manifest("[" + file_with("byteCount", "1e3") + "]"), false},
      {"byteCount as a string", manifest("[" + file_with("byteCount", "\"1\"") + "]"), false},
      {"a file that is no record", manifest(R"(["a.md"])"), false},
      {"files as an object", manifest("{}"), false},
      {"the array form", R"(["p","r","w","c",null,false,[)" + kFile + "]]", true},
      {"the array form of a file", manifest(R"([["/d","a.md",null,"h","t",7,"ok"]])"), true},
      {"the array form with six values", R"(["p","r","w","c",null,false])", false},
      {"the array form with eight values", R"(["p","r","w","c",null,false,[],1])", false},
      {"a file's array form with six values", manifest(R"([["/d","a.md",null,"h","t",7]])"), false},
      {"the array form without its optional value", R"(["p","r","w","c",false,[]])", false},
      {"nested beyond the depth limit",
       manifest("[]", R"("deep":)" + std::string(300, '[') + std::string(300, ']') + ","), false},
      {"a string", R"("manifest")", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_workspace_manifest(c.text).has_value(), c.accepted) << c.what << "\n" << c.text;
  }
}

TEST(WorkspaceManifest, OptionalValuesAndTheArrayForms) {
  // An array-form manifest holds one file in the array form and one as an object, so the two forms
  // can be mixed. The fifth value is the null for the last download time.
  const auto parsed = parse_workspace_manifest(
      R"(["p","r","w","c",null,false,[["/d","a.md",null,"h","t",18446744073709551615,"ok"],)" +
      file_with("revisionId", "") + "]]");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->project_name, "p");
  EXPECT_EQ(parsed->last_download_at, std::nullopt);
  EXPECT_FALSE(parsed->upload_enabled);
  ASSERT_EQ(parsed->files.size(), 2u);
  EXPECT_EQ(parsed->files[0].local_relative_path, "a.md");
  EXPECT_EQ(parsed->files[0].revision_id, std::nullopt);
  // The largest 64-bit count must arrive exactly, neither negative nor rounded.
  EXPECT_EQ(parsed->files[0].byte_count, 18446744073709551615u);
  // This file has no revisionId at all, while the first has null; both end as an empty optional.
  EXPECT_EQ(parsed->files[1].revision_id, std::nullopt);
  EXPECT_EQ(parsed->files[1].status, "ok");
}

}  // namespace
}  // namespace qm::project_documents
