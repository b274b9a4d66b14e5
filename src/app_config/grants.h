// Which shell operations each window may ask for (the program's own commands need no grant).
#pragma once

#include <string_view>

namespace qm {

// `op` is an operation name of the page channel (docs/CHANNEL.md).
bool is_operation_granted(std::string_view window_label, std::string_view op);

}  // namespace qm
