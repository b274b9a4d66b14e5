/*
 * Wraps the JSON library so that malformed text and invalid UTF-8 raise no exception. parse_json
 * lets json_nesting_within scan the brackets first and parses only what passes;
 * describe_json_value uses dump_json to word scalar values.
 */
#include "common/json.h"

namespace qm {

std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool json_nesting_within(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        // The character after a backslash is passed over whatever it is, so an escaped quote does
        // not end the string.
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > max_depth) return false;
        break;
      case ']':
      case '}':
        // A stray closing bracket at level 0 is ignored, since the unsigned depth would wrap round
        // and fail the next opening one.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

std::optional<Json> parse_json(std::string_view text) {
  if (!json_nesting_within(text)) return std::nullopt;
  // The last argument turns exceptions off: a syntax error gives a discarded value.
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string:
      return "string " + dump_json(value);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + dump_json(value) + "`";
    case Json::value_t::number_float:
      return "floating point `" + dump_json(value) + "`";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace qm
