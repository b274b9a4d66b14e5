// The project workspace: the local copy of one project's documents under the user's Documents
// folder, and its manifest. Only read: nothing here writes a file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"
#include "platform/env.h"
#include "platform/files.h"
#include "project_documents/workspace_manifest.h"

namespace qm::project_documents {

inline constexpr std::string_view kNoUserFolderText = "Windows could not locate your user folder.";
inline constexpr std::string_view kInventoryUnreadableText =
    "The local project inventory could not be read.";
inline constexpr std::string_view kInventoryDamagedText =
    "The local project inventory is damaged and was not changed.";

std::string project_name();
std::string project_dropbox_root();

// <user folder>/Documents/Vessimoran Games/<project name>, or the user-folder sentence when no
// user folder is set. A user folder that is set but empty gives a relative path.
Result<std::filesystem::path> workspace_dir(const Env& env);

// <workspace>/.vmg-project/manifest.json
std::filesystem::path manifest_path(const std::filesystem::path& workspace);

// <workspace>/01 Originals
std::filesystem::path documents_dir(const std::filesystem::path& workspace);

// Whole seconds since the Unix epoch in decimal; "0" before 1970.
std::string unix_timestamp_text(const Clock& clock);

// The manifest of a workspace that has none (it is never written).
WorkspaceManifest default_workspace_manifest(const std::filesystem::path& workspace,
                                             const Clock& clock);

// The workspace's manifest: the default one when its metadata cannot be read (above all when
// there is none); the could-not-be-read sentence when it cannot be opened or read or is not UTF-8;
// the damaged sentence when it breaks a reading rule.
Result<WorkspaceManifest> load_workspace_manifest(const Files& files,
                                                  const std::filesystem::path& workspace,
                                                  const Clock& clock);

}  // namespace qm::project_documents
