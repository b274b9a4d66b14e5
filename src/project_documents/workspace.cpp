/*
 * Derives the workspace's paths from the user folder and loads its manifest from there. The path
 * functions only join names and do not check that anything exists; load_workspace_manifest is the
 * step that goes to disk, and it passes the text it reads to parse_workspace_manifest. The clock
 * matters only when the default manifest stands in for a file.
 */
#include "project_documents/workspace.h"

#include <chrono>

#include "common/utf8.h"

namespace qm::project_documents {

namespace fs = std::filesystem;

std::string project_name() {
  return "The Dim Fern";
}

std::string project_dropbox_root() {
  return "/Vessimoran Games/The Dim Fern";
}

Result<fs::path> workspace_dir(const Env& env) {
  const auto profile = user_profile_dir(env);
  if (!profile) return fail(std::string(kNoUserFolderText));
  return *profile / "Documents" / "Vessimoran Games" / utf8::to_path(project_name());
}

fs::path manifest_path(const fs::path& workspace) {
  return workspace / ".vmg-project" / "manifest.json";
}

fs::path documents_dir(const fs::path& workspace) {
  return workspace / "01 Originals";
}

std::string unix_timestamp_text(const Clock& clock) {
  const auto since_epoch = clock.wall_now().time_since_epoch();
  // Checked before the cast, which rounds toward zero: 1.5 seconds before the epoch would
  // otherwise give "-1".
  if (since_epoch.count() < 0) return "0";
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

// last_download_at stays absent, upload_enabled false and files empty, as the struct sets them.
// created_at is the time of this call, so two loads without a manifest can differ in it.
WorkspaceManifest default_workspace_manifest(const fs::path& workspace, const Clock& clock) {
  WorkspaceManifest manifest;
  manifest.project_name = project_name();
  manifest.dropbox_root = project_dropbox_root();
  manifest.workspace_path = utf8::path_text(workspace);
  manifest.created_at = unix_timestamp_text(clock);
  return manifest;
}

Result<WorkspaceManifest> load_workspace_manifest(const Files& files, const fs::path& workspace,
                                                  const Clock& clock) {
  const fs::path path = manifest_path(workspace);
  std::error_code error;
  const auto facts = fs::status(path, error);
  if (error || !fs::exists(facts)) return default_workspace_manifest(workspace, clock);
  const auto bytes = files.read_whole(path);
  if (!bytes || !utf8::is_valid(*bytes)) return fail(std::string(kInventoryUnreadableText));
  auto manifest = parse_workspace_manifest(*bytes);
  if (!manifest) return fail(std::string(kInventoryDamagedText));
  return std::move(*manifest);
}

}  // namespace qm::project_documents
