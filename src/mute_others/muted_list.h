// The muted list file "muted-by-quillomead.txt": what the program muted and has not restored, kept
// across runs so that the next start can restore it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/files.h"

namespace qm {

struct MutedIds {
  std::vector<std::string> instances;  // session instance identifiers
  std::vector<std::string> sessions;   // session identifiers ("app" lines)
};

// The file under the program's data folder; nullopt when there is no such folder.
std::optional<std::filesystem::path> muted_list_path(const Env& env);

// The file's text: the instance identifiers, then one "app", TAB, identifier line per session
// identifier, joined with single line feeds.
std::string muted_list_text(const MutedIds& ids);

// Appends to `list`, in their order, the identifiers of `ids` that are neither empty nor in `list`
// yet (nor earlier in `ids`): time linear in both lists' lengths.
void append_new_ids(std::vector<std::string>& list, const std::vector<std::string>& ids);

// The identifiers the text names, in its order, each once. A line that is not valid UTF-8 is
// skipped; the other lines still count.
MutedIds parse_muted_list(std::string_view text);

// Writes the file from the lists through a temporary file renamed over it (so a reader never sees
// half a list), or deletes it when both lists are empty. Errors are ignored.
void update_muted_list(const Env& env, const Files& files, const MutedIds& ids);

// The identifiers the file names; none when it is missing or unreadable.
MutedIds read_muted_list(const Env& env, const Files& files);

}  // namespace qm
