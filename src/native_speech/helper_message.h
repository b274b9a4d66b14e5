// One line of the dictation helper's output, read strictly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

struct HelperMessage {
  std::string type;
  std::optional<std::string> text;
  std::optional<bool> is_final;
  std::optional<std::string> message;
  std::optional<std::uint32_t> level;
};

// The message of one line: one JSON object (nothing but JSON whitespace around it) with a string
// `type`. The keys `type`, `text`, `isFinal`, `message` and `level` may occur once each, with
// their own JSON type (`level` an unsigned 32-bit integer) or null, which counts as absent; other
// keys are ignored whatever they hold. nullopt for any other line.
std::optional<HelperMessage> parse_helper_message(std::string_view line);

}  // namespace qm
