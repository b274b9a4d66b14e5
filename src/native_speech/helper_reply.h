// What the helper's reader thread hands to a waiting command, through one queue per helper.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qm {

struct HelperReply {
  enum class Kind { Ready, Listening, Stopped, Failed, Closed };
  Kind kind;
  std::string text;  // Failed: the helper's message

  friend bool operator==(const HelperReply&, const HelperReply&) = default;
};

namespace dictation {
struct ReplyChannel {
  std::mutex mutex;
  std::deque<HelperReply> replies;
  bool writer_ended = false;
  bool reader_ended = false;
  bool closed_put = false;  // the reader has put Closed: the helper's output has ended
};
}  // namespace dictation

// The writing end: held by the reader thread alone. Putting a reply in never blocks; a reply put
// in after the receiving end has gone is lost. Dropping it tells the receiver nothing more comes.
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<dictation::ReplyChannel> channel);
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&&) = delete;
  ~ReplySender();

  void put(HelperReply reply);

 private:
  std::shared_ptr<dictation::ReplyChannel> channel_;
};

// The receiving end: read only by the holder of the dictation helper lock.
class ReplyReceiver {
 public:
  explicit ReplyReceiver(std::shared_ptr<dictation::ReplyChannel> channel);
  ReplyReceiver(ReplyReceiver&&) noexcept = default;
  ReplyReceiver& operator=(ReplyReceiver&& other) noexcept;
  ~ReplyReceiver() { release(); }

  // The oldest reply, without waiting; nullopt when there is none yet.
  std::optional<HelperReply> try_take();
  // The writing end has gone: once the queue is empty, nothing more will come.
  bool writer_ended() const;
  // The helper's output has ended (its reader has put Closed, or has gone), whether or not a
  // waiting command has taken that Closed already.
  bool output_ended() const;
  // Removes every reply but Closed (which stays last, as it came).
  void drop_stale_replies();

 private:
  void release();

  std::shared_ptr<dictation::ReplyChannel> channel_;
};

struct ReplyQueue {
  ReplySender sender;
  ReplyReceiver receiver;
};
ReplyQueue make_reply_queue();

}  // namespace qm
