// A way to the X display for one connection on which what the server sends arrives late: each
// piece is held for a set time before it is passed on, as on a busy machine. What the client
// sends goes on at once, and the order of everything is kept.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace qm::test {

class SlowXLink {
 public:
  // Listens under a display name of its own for one connection to the display that DISPLAY
  // names; nullptr when it cannot.
  static std::unique_ptr<SlowXLink> open(std::chrono::milliseconds delay);
  ~SlowXLink();
  SlowXLink(const SlowXLink&) = delete;
  SlowXLink& operator=(const SlowXLink&) = delete;

  // The display name that leads through the link (":N").
  const std::string& display() const { return display_; }

 private:
  SlowXLink(int listener, std::string display, std::string server, std::chrono::milliseconds delay);
  void run();

  int listener_;
  std::string display_;
  std::string server_;  // the display's own socket name, in the abstract namespace
  std::chrono::milliseconds delay_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace qm::test
