// Where this user's named objects live: a folder only this user can enter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The file that stands for the named object `name` (its "Local\" prefix dropped, other characters
// outside [A-Za-z0-9._-] replaced by '_'), with `suffix` appended. nullopt when the folder cannot
// be made private to this user.
std::optional<std::string> named_object_path(std::string_view name, std::string_view suffix);

}  // namespace qm
