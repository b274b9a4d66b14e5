// Takes the one answer of a command request, for a test to wait on.
#pragma once

#include <future>

#include "platform/shell.h"

namespace qm::test {

class CaptureResponder final : public Responder {
 public:
  void respond(Reply reply) override { promise_.set_value(std::move(reply)); }
  Reply get() { return future_.get(); }

 private:
  std::promise<Reply> promise_;
  std::future<Reply> future_ = promise_.get_future();
};

}  // namespace qm::test
