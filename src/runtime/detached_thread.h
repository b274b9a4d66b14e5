// A thread that is never joined: it ends with its body, or with the process.
#pragma once

#include <functional>

namespace qm {

// Starts `body` on a thread of its own, which is not joined. Throws std::system_error when the
// system cannot start a thread.
using DetachedThreadStarter = std::function<void(std::function<void()> body)>;
void start_detached_thread(std::function<void()> body);

}  // namespace qm
