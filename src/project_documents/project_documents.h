// The two read-only document commands: the manifest's file entries, and the text of one document
// of the workspace's documents folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/json.h"
#include "common/result.h"
#include "platform/env.h"
#include "platform/files.h"
#include "project_documents/workspace_manifest.h"

namespace qm::project_documents {

inline constexpr std::string_view kUnsafePathText = "That project file path is unsafe.";
inline constexpr std::string_view kDocumentUnreadableText =
    "That project file could not be read from the local workspace.";

// One entry of the answer of list_project_documents.
struct ProjectDocument {
  std::string dropbox_path;
  std::string local_relative_path;
  std::optional<std::string> revision_id;
  std::uint64_t byte_count = 0;
  std::string status;

  // {dropboxPath, localRelativePath, revisionId (null when none), byteCount, status}
  Json to_json() const;
};

std::vector<ProjectDocument> to_project_documents(const std::vector<WorkspaceFile>& files);

// The manifest's files in order; empty when there is no manifest (nor workspace).
Result<std::vector<ProjectDocument>> list_project_documents(const Env& env, const Files& files,
                                                            const Clock& clock);

// The text of <workspace>/01 Originals/<local_relative_path>, whether the manifest lists it or
// not. The user folder is looked for before the path is checked. A path that a link inside the
// documents folder leads out of it is unsafe; only a regular file is read.
Result<std::string> read_project_document(const Env& env, const Files& files,
                                          std::string_view local_relative_path);

}  // namespace qm::project_documents
