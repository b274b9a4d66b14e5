// The local project inventory: the workspace manifest that lists the project's documents, and the
// rules it is read by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::project_documents {

struct WorkspaceFile {
  std::string dropbox_path;
  std::string local_relative_path;
  std::optional<std::string> revision_id;
  std::string content_hash;
  std::string downloaded_at;
  std::uint64_t byte_count = 0;
  std::string status;
};

struct WorkspaceManifest {
  std::string project_name;
  std::string dropbox_root;
  std::string workspace_path;
  std::string created_at;
  std::optional<std::string> last_download_at;
  bool upload_enabled = false;
  std::vector<WorkspaceFile> files;
};

// The manifest that `text` holds; nullopt when the text breaks a reading rule (a damaged
// manifest). The text is one JSON value (surrounded by JSON white space only; a byte-order mark
// is no white space) nested no deeper than the program's limit. Each record is an object, whose
// known keys must each occur once and whose other keys are skipped, or an array of exactly its
// seven values in table order. Texts are strings, `uploadEnabled` a boolean, `byteCount` an
// integer from 0 to 2^64 - 1 without fraction or exponent; the optional `lastDownloadAt` and
// `revisionId` may be absent or null.
std::optional<WorkspaceManifest> parse_workspace_manifest(std::string_view text);

}  // namespace qm::project_documents
