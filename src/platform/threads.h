// Threads that need more than std::thread offers.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "common/result.h"

namespace qm {

// Runs `body` on a new thread with the given stack size and waits for it to end.
Status run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> body);

// Names the calling thread (shown by debuggers and the system's thread lists).
void name_current_thread(const std::string& name);

}  // namespace qm
