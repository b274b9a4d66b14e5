// The texts that go to Piper: the trimmed text, its JSON-quoted form in a request line, and the
// length scale worked out from the speaking rate.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

// A JSON string literal in the form Piper reads: TAB, LF and CR become one space, other control
// characters below U+0020 are dropped, a double quote and a backslash are escaped, and every other
// character is written as itself. No other escape is ever written.
std::string json_quote(std::string_view text);

// One request to the server (without its LF): the trimmed text and the file to write.
std::string piper_request_line(std::string_view text, const std::filesystem::path& output_file);

// The speaking rate held to 0.65..1.6.
double clamp_rate(double rate);

// 1 / the clamped rate, as the shortest decimal that reads back as the same double, without
// exponent or a trailing ".0": rate 1 gives "1", rate 0.8 gives "1.25".
std::string length_scale_text(double rate);

}  // namespace qm
