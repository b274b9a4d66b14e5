// Threads that start only when a test runs them, on the test's own thread.
#pragma once

#include <string>
#include <vector>

#include "runtime/background_threads.h"

namespace qm::test {

class ManualThreads final : public ThreadStarter {
 public:
  struct Started {
    std::string name;
    ThreadBody body;
  };

  bool start(std::string name, ThreadBody body) override {
    if (refuse_) return false;
    started_.push_back({std::move(name), std::move(body)});
    return true;
  }
  void refuse(bool refuse) { refuse_ = refuse; }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& started : started_) out.push_back(started.name);
    return out;
  }
  std::size_t count() const { return started_.size(); }
  // Runs the i-th started body to its end.
  void run(std::size_t index) {
    StopSignal stop;
    run(index, stop);
  }
  void run(std::size_t index, StopSignal& stop) {
    auto body = started_.at(index).body;
    body(stop);
  }

 private:
  std::vector<Started> started_;
  bool refuse_ = false;
};

}  // namespace qm::test
