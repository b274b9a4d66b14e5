#include "project_documents/project_documents.h"

#include <filesystem>

#include "common/utf8.h"
#include "project_documents/project_path.h"
#include "project_documents/workspace.h"

namespace qm::project_documents {

namespace fs = std::filesystem;

namespace {

// Whether `path` is `folder` or lies below it; both are resolved (absolute, without links, "." or
// "..").
bool lies_within(const fs::path& folder, const fs::path& path) {
  auto inside = path.begin();
  for (const auto& component : folder) {
    if (component.empty()) continue;  // the empty last element of a folder ending in a separator
    if (inside == path.end() || *inside != component) return false;
    ++inside;
  }
  return true;
}

}  // namespace

Json ProjectDocument::to_json() const {
  Json entry = Json::object();
  entry["dropboxPath"] = dropbox_path;
  entry["localRelativePath"] = local_relative_path;
  entry["revisionId"] = revision_id ? Json(*revision_id) : Json(nullptr);
  entry["byteCount"] = byte_count;
  entry["status"] = status;
  return entry;
}

std::vector<ProjectDocument> to_project_documents(const std::vector<WorkspaceFile>& files) {
  std::vector<ProjectDocument> documents;
  documents.reserve(files.size());
  for (const auto& file : files) {
    documents.push_back(ProjectDocument{file.dropbox_path, file.local_relative_path,
                                        file.revision_id, file.byte_count, file.status});
  }
  return documents;
}

Result<std::vector<ProjectDocument>> list_project_documents(const Env& env, const Files& files,
                                                            const Clock& clock) {
  const auto workspace = workspace_dir(env);
  if (!workspace) return workspace.error();
  std::error_code error;
  const auto facts = fs::status(manifest_path(*workspace), error);
  if (error || !fs::exists(facts)) return std::vector<ProjectDocument>{};
  const auto manifest = load_workspace_manifest(files, *workspace, clock);
  if (!manifest) return manifest.error();
  return to_project_documents(manifest->files);
}

Result<std::string> read_project_document(const Env& env, const Files& files,
                                          std::string_view local_relative_path) {
  const auto workspace = workspace_dir(env);
  if (!workspace) return workspace.error();
  if (!is_safe_project_path(local_relative_path)) return fail(std::string(kUnsafePathText));
  // The path may pass through links: it is read only when where it leads is still inside the
  // documents folder (wherever that folder itself leads). The path itself is read, as given, so
  // that a name such as "notes.txt:part" still names what Windows makes of it.
  const fs::path documents = documents_dir(*workspace);
  const fs::path path = documents / utf8::to_path(local_relative_path);
  const auto resolved_folder = files.resolve_path(documents);
  const auto resolved_path = files.resolve_path(path);
  if (!resolved_folder || !resolved_path) return fail(std::string(kDocumentUnreadableText));
  if (!lies_within(*resolved_folder, *resolved_path)) return fail(std::string(kUnsafePathText));
  auto bytes = files.read_whole(path);
  if (!bytes || !utf8::is_valid(*bytes)) return fail(std::string(kDocumentUnreadableText));
  return std::move(bytes).value();
}

}  // namespace qm::project_documents
