// JSON as the program speaks it: key order is kept, and dumping never throws.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

using Json = nlohmann::ordered_json;

// Compact text; invalid UTF-8 inside strings is replaced by U+FFFD instead of throwing.
std::string dump_json(const Json& value);

// Parses text; nullopt for anything that is not one whole JSON document.
std::optional<Json> parse_json(std::string_view text);

// The JSON reader's name for a value's type, as used in argument errors ("a boolean").
std::string describe_json_value(const Json& value);

}  // namespace qm
