/*
 * Decides from the times of recent reloads whether a page may load again, and words the refusal.
 */
#include "page_host/page_restarts.h"

namespace qm {

bool PageRestarts::may_reload() {
  if (given_up_) return false;
  const auto now = clock_.now();
  while (!reloads_.empty() && now - reloads_.front() >= kReloadSpan) reloads_.pop_front();
  // Ends at 0, 10 and 20 seconds are reloaded; one at 30 finds three entries and gives up for
  // good.
  if (static_cast<int>(reloads_.size()) >= kMostReloads) {
    given_up_ = true;
    return false;
  }
  reloads_.push_back(now);
  return true;
}

std::string page_keeps_ending_text(std::string_view label) {
  return "The page of the window \"" + std::string(label) + "\" stopped " +
         std::to_string(PageRestarts::kMostReloads + 1) + " times within " +
         std::to_string(PageRestarts::kReloadSpan.count()) + " seconds.";
}

}  // namespace qm
