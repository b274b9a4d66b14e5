/*
 * Passes replies from one writing end to one receiving end through a shared channel whose mutex
 * guards the queue and its flags. Each end marks its own departure there: the receiver uses the
 * sender's mark to stop waiting, and the sender uses the receiver's to discard further replies.
 */
#include "native_speech/helper_reply.h"

#include <algorithm>

namespace qm {

ReplySender::ReplySender(std::shared_ptr<dictation::ReplyChannel> channel)
    : channel_(std::move(channel)) {}

ReplySender::~ReplySender() {
  // A moved-from sender holds no channel, so moving one does not mark the writer as ended.
  if (!channel_) return;
  std::lock_guard lock(channel_->mutex);
  channel_->writer_ended = true;
}

void ReplySender::put(HelperReply reply) {
  std::lock_guard lock(channel_->mutex);
  // Recorded before the early return and kept apart from the queue, so taking Closed out does not
  // erase the fact.
  if (reply.kind == HelperReply::Kind::Closed) channel_->closed_put = true;
  if (channel_->reader_ended) return;
  channel_->replies.push_back(std::move(reply));
}

ReplyReceiver::ReplyReceiver(std::shared_ptr<dictation::ReplyChannel> channel)
    : channel_(std::move(channel)) {}

ReplyReceiver& ReplyReceiver::operator=(ReplyReceiver&& other) noexcept {
  if (this != &other) {
    // The old channel must be marked and emptied before its pointer is replaced.
    release();
    channel_ = std::move(other.channel_);
  }
  return *this;
}

void ReplyReceiver::release() {
  if (!channel_) return;
  std::lock_guard lock(channel_->mutex);
  channel_->reader_ended = true;
  channel_->replies.clear();
}

std::optional<HelperReply> ReplyReceiver::try_take() {
  std::lock_guard lock(channel_->mutex);
  if (channel_->replies.empty()) return std::nullopt;
  HelperReply reply = std::move(channel_->replies.front());
  channel_->replies.pop_front();
  return reply;
}

bool ReplyReceiver::writer_ended() const {
  std::lock_guard lock(channel_->mutex);
  return channel_->writer_ended;
}

bool ReplyReceiver::output_ended() const {
  std::lock_guard lock(channel_->mutex);
  return channel_->writer_ended || channel_->closed_put;
}

void ReplyReceiver::drop_stale_replies() {
  std::lock_guard lock(channel_->mutex);
  std::erase_if(channel_->replies,
                [](const HelperReply& reply) { return reply.kind != HelperReply::Kind::Closed; });
}

ReplyQueue make_reply_queue() {
  auto channel = std::make_shared<dictation::ReplyChannel>();
  return ReplyQueue{ReplySender(channel), ReplyReceiver(channel)};
}

}  // namespace qm
