// The application/x-www-form-urlencoded form of a text, as a value in a URL's query.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// Each byte of the UTF-8 text: ASCII letters, digits and "*-._" stay as they are, a space becomes
// "+", every other byte becomes "%" and two upper-case hex digits.
std::string form_encode(std::string_view text);

}  // namespace qm
