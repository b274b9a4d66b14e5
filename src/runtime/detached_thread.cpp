/*
 * Detaching at once leaves the caller no handle to wait on.
 */
#include "runtime/detached_thread.h"

#include <thread>

namespace qm {

void start_detached_thread(std::function<void()> body) {
  std::thread(std::move(body)).detach();
}

}  // namespace qm
