// JSON as the program speaks it: key order is kept, and dumping never throws.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

using Json = nlohmann::ordered_json;

// Compact text; invalid UTF-8 inside strings is replaced by U+FFFD instead of throwing.
std::string dump_json(const Json& value);

// How deeply arrays and objects may nest in JSON that comes from outside the program: far beyond
// any real message, and shallow enough that nothing that walks a value recursively (copies,
// comparisons, dumps) can run out of stack.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Whether no array or object in `text` opens deeper than `max_depth` levels (the outermost counts
// as level 1). Brackets inside strings, escaped quotes included, do not count; the text need not
// be valid JSON. One pass over the text, nothing allocated: it runs before anything is parsed.
bool json_nesting_within(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// Parses text; nullopt for anything that is not one whole JSON document, and for a document
// nested deeper than kMaxJsonDepth, which the parser never sees.
std::optional<Json> parse_json(std::string_view text);

// The JSON reader's name for a value's type, as used in argument errors ("a boolean").
std::string describe_json_value(const Json& value);

}  // namespace qm
