// The Unicode White_Space characters, as the text rules of dictation and speech use them.
#pragma once

namespace qm {

bool is_unicode_white_space(char32_t c);

}  // namespace qm
