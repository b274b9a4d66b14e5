/*
 * Keeps the identifiers of muted sessions in a small text file in the data folder.
 * muted_list_text() and parse_muted_list() are the two directions of one format, one identifier
 * per line, with a prefix telling the two kinds apart. Reading gives empty lists and writing does
 * nothing when there is no data folder, and file errors are not reported to the caller.
 */
#include "mute_others/muted_list.h"

#include <system_error>
#include <unordered_set>

#include "common/text.h"
#include "common/utf8.h"

namespace qm {
namespace {

constexpr std::string_view kFileName = "muted-by-quillomead.txt";
constexpr std::string_view kAppPrefix = "app\t";

}  // namespace

void append_new_ids(std::vector<std::string>& list, const std::vector<std::string>& ids) {
  // No reallocation below, so the views of the list's texts stay valid.
  list.reserve(list.size() + ids.size());
  std::unordered_set<std::string_view> known(list.begin(), list.end());
  for (const auto& id : ids) {
    // insert() tells whether the identifier is new, which also catches repeats within `ids`; the
    // added view points into `ids`, not at the copy in `list`.
    if (!id.empty() && known.insert(id).second) list.push_back(id);
  }
}

std::optional<std::filesystem::path> muted_list_path(const Env& env) {
  const auto folder = quillomead_data_dir(env);
  if (!folder) return std::nullopt;
  return *folder / kFileName;
}

std::string muted_list_text(const MutedIds& ids) {
  std::string text;
  const auto add_line = [&text](std::string_view prefix, std::string_view id) {
    if (!text.empty()) text += '\n';
    text += prefix;
    text += id;
  };
  for (const auto& id : ids.instances) add_line("", id);
  for (const auto& id : ids.sessions) add_line(kAppPrefix, id);
  return text;
}

MutedIds parse_muted_list(std::string_view text) {
  MutedIds lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a line feed, find() gives npos: the rest is the last line, and the loop ends after
    // it.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!utf8::is_valid(line)) continue;  // one damaged line costs only itself
    // For example, "app", TAB, "x" gives session x, while a plain "x" gives instance x.
    if (line.size() >= kAppPrefix.size() && line.starts_with(kAppPrefix)) {
      lines.sessions.emplace_back(trim_white_space(line.substr(kAppPrefix.size())));
    } else {
      lines.instances.emplace_back(trim_white_space(line));
    }
  }
  // Repeats and lines left empty by trimming are dropped here. The two kinds are filtered
  // separately, so one text may stand in both.
  MutedIds ids;
  append_new_ids(ids.instances, lines.instances);
  append_new_ids(ids.sessions, lines.sessions);
  return ids;
}

void update_muted_list(const Env& env, const Files& files, const MutedIds& ids) {
  const auto path = muted_list_path(env);
  if (!path) return;
  const std::string text = muted_list_text(ids);
  std::error_code error;
  if (text.empty()) {
    std::filesystem::remove(*path, error);
    return;
  }
  std::filesystem::create_directories(path->parent_path(), error);
  auto temporary = *path;
  temporary += ".tmp";
  if (!files.write_whole(temporary, text)) {
    std::filesystem::remove(temporary, error);
    return;
  }
  std::filesystem::rename(temporary, *path, error);
  // When the rename fails, the previous list stays in place and only the temporary file is
  // removed.
  if (error) std::filesystem::remove(temporary, error);
}

MutedIds read_muted_list(const Env& env, const Files& files) {
  const auto path = muted_list_path(env);
  if (!path) return {};
  const auto text = files.read_whole(*path);
  if (!text) return {};
  return parse_muted_list(*text);
}

}  // namespace qm
