/*
 * Checks how bytes from the helper's output become replies for a waiting command and events for
 * the page. Single lines go straight to handle_helper_line, while whole outputs go through
 * run_dictation_reader from byte sources that split, flood, fail or throw. The replies are read
 * back from the queue's receiver and the events from a RecordingSink. Everything runs on the
 * test's own thread, so the results are complete when the call returns. The last tests use the
 * reply queue alone, with its sender and receiver going away in either order.
 */
#include "native_speech/dictation_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace qm {
namespace {

using Kind = HelperReply::Kind;

}  // namespace

// Stands in qm itself, outside the unnamed namespace, because GoogleTest finds it through the
// namespace of HelperReply.
void PrintTo(const HelperReply& reply, std::ostream* out) {
  // Indexed by the number of the kind, so the names must keep the order of HelperReply::Kind, and
  // a new kind needs an entry here.
  static constexpr const char* kNames[] = {"Ready", "Listening", "Stopped", "Failed", "Closed"};
  *out << kNames[static_cast<int>(reply.kind)];
  if (!reply.text.empty()) *out << "(" << reply.text << ")";
}

namespace {

struct Sent {
  std::string kind;  // an event name, or "press-log"
  Json payload;
  friend bool operator==(const Sent&, const Sent&) = default;
  friend void PrintTo(const Sent& sent, std::ostream* out) {
    *out << sent.kind << " " << dump_json(sent.payload);
  }
};

// Events and press log lines share one list, so a test can check their order across both: a
// missing microphone has to reach the press log before the page.
class RecordingSink final : public SpeechEventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    sent.push_back({std::string(event), payload});
  }
  void press_log(std::string_view text) override { sent.push_back({"press-log", text}); }
  std::vector<Sent> sent;
};

// Takes what is queued now and does not wait for more, so call it once the writing is done. The
// replies are gone from the queue afterwards.
std::vector<HelperReply> drain(ReplyReceiver& receiver) {
  std::vector<HelperReply> replies;
  while (auto reply = receiver.try_take()) replies.push_back(*reply);
  return replies;
}

struct LineCase {
  std::string line;
  std::vector<HelperReply> replies;
  std::vector<Sent> sent;
};

TEST(DictationReader, TurnsEachMessageIntoItsReplyOrEvent) {
  const std::string stopped = "The offline Windows speech engine stopped.";
  // An error gives both a reply and an event; a missing message gets the fallback sentence, but an
  // empty one is passed on as it is. An empty final text is still sent, while blank text that is
  // not final is dropped, and a missing isFinal counts as false. A missing level becomes 0, a
  // negative or fractional one is dropped, and 70000 passes without being clamped. Type names are
  // case-sensitive, an unknown extra key is ignored, and a repeated key or a bad byte spoils the
  // whole line.
  const std::vector<LineCase> cases = {
      {R"({"type":"ready"})", {{Kind::Ready, ""}}, {}},
      {R"({"type":"listening"})", {{Kind::Listening, ""}}, {}},
      {R"({"type":"stopped"})", {{Kind::Stopped, ""}}, {}},
      {R"({"type":"error","message":"The microphone is busy."})",
       {{Kind::Failed, "The microphone is busy."}},
       {{"native-speech-error", "The microphone is busy."}}},
      {R"({"type":"error"})", {{Kind::Failed, stopped}}, {{"native-speech-error", stopped}}},
      {R"({"type":"error","message":""})", {{Kind::Failed, ""}}, {{"native-speech-error", ""}}},
      {R"({"type":"speech","text":"hello there","isFinal":false})",
       {},
       {{"native-speech", Json{{"text", "hello there"}, {"isFinal", false}}}}},
      {R"({"type":"speech","text":"  spaced  "})",
       {},
       {{"native-speech", Json{{"text", "  spaced  "}, {"isFinal", false}}}}},
      {R"({"type":"speech","text":"","isFinal":true})",
       {},
       {{"native-speech", Json{{"text", ""}, {"isFinal", true}}}}},
      {R"({"type":"speech","text":" \t\u3000\u00a0 ","isFinal":false})", {}, {}},
      {R"({"type":"speech","text":"   "})", {}, {}},
      {R"({"type":"speech","isFinal":true})", {}, {}},
      {R"({"type":"notice","message":"Speak a little louder."})",
       {},
       {{"native-speech-notice", "Speak a little louder."}}},
      {R"({"type":"notice"})", {}, {}},
      {R"({"type":"level","level":70000})", {}, {{"native-speech-level", 70000}}},
      {R"({"type":"level"})", {}, {{"native-speech-level", 0}}},
      {R"({"type":"level","level":-1})", {}, {}},
      {R"({"type":"level","level":2.5})", {}, {}},
      {R"({"type":"mic-missing","message":"USB microphone"})",
       {},
       {{"press-log", "USB microphone"}, {"native-speech-mic-missing", "USB microphone"}}},
      {R"({"type":"mic-missing"})", {}, {}},
      {R"({"type":"mic-back"})", {}, {{"native-speech-mic-missing", ""}}},
      {R"({"type":"Ready"})", {}, {}},
      {R"({"type":"device","message":"Mic"})", {}, {}},
      {R"({"type":"ready","type":"ready"})", {}, {}},
      {R"({"type":"ready","session":7})", {{Kind::Ready, ""}}, {}},
      {"ready", {}, {}},
      {"{\"type\":\"speech\",\"text\":\"bad \xff byte\",\"isFinal\":true}", {}, {}},
  };
  for (const auto& c : cases) {
    // A fresh queue and sink for each case, so that nothing from one line shows up in the next.
    auto queue = make_reply_queue();
    RecordingSink sink;
    handle_helper_line(c.line, queue.sender, sink);
    EXPECT_EQ(drain(queue.receiver), c.replies) << c.line;
    EXPECT_EQ(sink.sent, c.sent) << c.line;
  }
}

// Hands out the bytes in chunks, then ends or fails.
class ScriptedOutput final : public ByteSource {
 public:
  ScriptedOutput(std::string bytes, bool fail_at_end, bool* closed)
      : bytes_(std::move(bytes)), fail_at_end_(fail_at_end), closed_(closed) {}
  // The flag lives in the test and must outlive this object. It shows that the reader destroyed
  // its source, which for a real pipe closes the reading end.
  ~ScriptedOutput() override { *closed_ = true; }
  Result<std::size_t> read(std::span<char> into) override {
    if (at_ == bytes_.size()) {
      if (fail_at_end_) return fail("Input/output error (os error 5)");
      return std::size_t{0};
    }
    // At most 7 bytes a read, so lines are cut at awkward places. The first line is 18 bytes with
    // its line ending: two reads give 14, and the third brings the last 4 together with the first
    // 3 of the next line.
    const std::size_t n = std::min({into.size(), bytes_.size() - at_, std::size_t{7}});
    std::memcpy(into.data(), bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  bool fail_at_end_;
  bool* closed_;
  std::size_t at_ = 0;
};

TEST(DictationReader, ReadsUntilTheOutputEndsThenPutsClosed) {
  for (const bool fails : {false, true}) {
    // Mixes lines that count with lines to skip: a carriage return before the line feed is
    // accepted, and the text c3 28 is not valid UTF-8 although the JSON around it is well formed.
    const std::string output =
        "{\"type\":\"ready\"}\r\n"
        "not json\n"
        "{\"type\":\"speech\",\"text\":\"\xc3\x28\",\"isFinal\":true}\n"
        "\xff\xfe garbage\n"
        "{\"type\":\"speech\",\"text\":\"after\",\"isFinal\":true}\n"
        "{\"type\":\"listening\"}";  // last line without line feed
    auto queue = make_reply_queue();
    // The two ends are moved apart because the reader takes the sender for good; its destruction
    // is what writer_ended reports.
    auto receiver = std::move(queue.receiver);
    auto sink = std::make_shared<RecordingSink>();
    bool closed = false;
    run_dictation_reader(std::make_unique<ScriptedOutput>(output, fails, &closed),
                         std::move(queue.sender), sink);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(receiver.writer_ended());
    EXPECT_TRUE(receiver.output_ended());
    // A last line cut short by a read failure is not a line.
    const std::vector<HelperReply> expected =
        fails ? std::vector<HelperReply>{{Kind::Ready, ""}, {Kind::Closed, ""}}
              : std::vector<HelperReply>{
                    {Kind::Ready, ""}, {Kind::Listening, ""}, {Kind::Closed, ""}};
    EXPECT_EQ(drain(receiver), expected) << (fails ? "failing" : "ending");
    // Lines that are not UTF-8 text are skipped and the lines after them are still read.
    const std::vector<Sent> sent = {{"native-speech", Json{{"text", "after"}, {"isFinal", true}}}};
    EXPECT_EQ(sink->sent, sent);
  }
}

// Gives the head, then `endless` bytes without a line feed (never held whole), then the tail; or
// throws instead of giving the tail.
class FloodingOutput final : public ByteSource {
 public:
  FloodingOutput(std::string head, std::size_t endless, std::string tail, bool throws)
      : head_(std::move(head)), left_(endless), tail_(std::move(tail)), throws_(throws) {}
  // Each read serves a single phase, so the head, the filling and the tail do not share a chunk.
  // After the tail n is 0, which tells the reader that the output has ended.
  Result<std::size_t> read(std::span<char> into) override {
    if (!head_.empty()) {
      const std::size_t n = std::min(head_.size(), into.size());
      std::memcpy(into.data(), head_.data(), n);
      head_.erase(0, n);
      return n;
    }
    if (left_ > 0) {
      const std::size_t n = std::min(left_, into.size());
      std::memset(into.data(), 'a', n);
      left_ -= n;
      return n;
    }
    if (throws_) throw std::bad_alloc();
    const std::size_t n = std::min(tail_.size() - at_, into.size());
    std::memcpy(into.data(), tail_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string head_;
  std::size_t left_;
  std::string tail_;
  bool throws_;
  std::size_t at_ = 0;
};

TEST(DictationReader, SkipsALineLongerThanOneMebibyteAndReadsOnAfterIt) {
  // A whole message, but padded far beyond any real one: skipped like any bad line.
  auto queue = make_reply_queue();
  auto receiver = std::move(queue.receiver);
  auto sink = std::make_shared<RecordingSink>();
  // The padding is 64 x 1,048,576 = 67,108,864 bytes inside a JSON string, and the tail closes
  // that string and the object. A reader without a limit would thus find a valid message and put
  // Ready; the expected replies begin with Stopped instead.
  run_dictation_reader(
      std::make_unique<FloodingOutput>(R"({"type":"ready","pad":")", std::size_t{64} << 20,
                                       "\"}\n{\"type\":\"stopped\"}\n", false),
      std::move(queue.sender), sink);
  EXPECT_EQ(drain(receiver), (std::vector<HelperReply>{{Kind::Stopped, ""}, {Kind::Closed, ""}}));
  EXPECT_TRUE(sink->sent.empty());
}

TEST(DictationReader, AFailureOnItsThreadEndsTheReadingNotTheProgram) {
  auto queue = make_reply_queue();
  auto receiver = std::move(queue.receiver);
  auto sink = std::make_shared<RecordingSink>();
  // The source throws after 100 bytes. An exception that left a thread's function would end the
  // whole program, so the reader has to catch it and still put Closed, or a waiting command would
  // not learn that nothing more comes. The 100 bytes had no line feed and yield no reply.
  EXPECT_NO_THROW(run_dictation_reader(std::make_unique<FloodingOutput>("", 100, "", true),
                                       std::move(queue.sender), sink));
  EXPECT_EQ(drain(receiver), (std::vector<HelperReply>{{Kind::Closed, ""}}));
  EXPECT_TRUE(receiver.writer_ended());
}

TEST(ReplyQueue, KeepsOrderAndTellsWhenNothingMoreComes) {
  auto queue = make_reply_queue();
  auto receiver = std::move(queue.receiver);
  {
    // Moved into the inner scope so that the sender is destroyed at its closing brace, which is
    // the moment writer_ended turns true.
    auto sender = std::move(queue.sender);
    sender.put({Kind::Listening, ""});
    sender.put({Kind::Failed, "Old."});
    EXPECT_FALSE(receiver.writer_ended());
    EXPECT_FALSE(receiver.output_ended());
    sender.put({Kind::Closed, ""});
    EXPECT_TRUE(receiver.output_ended());  // before the writer has gone
    // Removes Listening and Failed but has to keep Closed: a later command must still learn that
    // the output has ended. That is why Closed is the first reply taken below.
    receiver.drop_stale_replies();
  }
  EXPECT_TRUE(receiver.writer_ended());
  EXPECT_EQ(receiver.try_take(), (HelperReply{Kind::Closed, ""}));
  EXPECT_EQ(receiver.try_take(), std::nullopt);
  // Still true with the queue empty, so the end is remembered and does not depend on the Closed
  // reply being there.
  EXPECT_TRUE(receiver.output_ended());
}

TEST(ReplyQueue, RepliesAfterTheReceiverHasGoneAreLost) {
  auto queue = make_reply_queue();
  auto sender = std::move(queue.sender);
  { auto gone = std::move(queue.receiver); }
  sender.put({Kind::Ready, ""});  // no effect, no failure
  auto other = make_reply_queue();
  auto receiver = std::move(other.receiver);
  receiver = make_reply_queue().receiver;  // replacing a receiver lets go of the old queue
  // This sender still belongs to the queue whose receiver was just replaced, so its reply must not
  // turn up in the new one.
  other.sender.put({Kind::Ready, ""});
  EXPECT_EQ(receiver.try_take(), std::nullopt);
}

}  // namespace
}  // namespace qm
