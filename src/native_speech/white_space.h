// The Unicode White_Space characters, as the dictation text rules use them.
#pragma once

namespace qm {

bool is_unicode_white_space(char32_t c);

}  // namespace qm
