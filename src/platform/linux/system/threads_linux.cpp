/*
 * Runs a callable to its end on a new thread of a requested stack size while the caller waits, and
 * names threads.
 */
#include <pthread.h>

#include <memory>

#include "platform/threads.h"

namespace qm {
namespace {

void* thread_entry(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return fail("The start-up thread could not be set up.");
  pthread_attr_setstacksize(&attributes, stack_bytes);
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  pthread_t thread;
  // The pointer is only lent here: if creation fails, owned frees the callable; if it succeeds,
  // thread_entry deletes it, possibly before release() runs, which merely drops the pointer.
  const int created = pthread_create(&thread, &attributes, thread_entry, owned.get());
  pthread_attr_destroy(&attributes);
  if (created != 0) return fail("The start-up thread could not be started.");
  owned.release();  // the thread owns it now
  pthread_join(thread, nullptr);
  return {};
}

// A longer name would be refused whole, so "quillomead-topmost" is cut to "quillomead-topm".
void name_current_thread(const std::string& name) {
  // Linux keeps at most 15 bytes of a thread name.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace qm
