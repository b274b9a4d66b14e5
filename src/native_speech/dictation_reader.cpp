#include "native_speech/dictation_reader.h"

#include "common/line_reader.h"
#include "common/text.h"
#include "common/utf8.h"
#include "native_speech/helper_message.h"

namespace qm {
namespace {

// A line that is not UTF-8 text is skipped like any other line that is not a message, and the
// lines after it are still read: one garbled line must not cut the page off from the helper.
bool is_text_line(std::string_view line) {
  return utf8::is_valid(line);
}

}  // namespace

void handle_helper_line(std::string_view line, ReplySender& replies, SpeechEventSink& events) {
  if (!is_text_line(line)) return;
  const auto parsed = parse_helper_message(line);
  if (!parsed) return;
  const HelperMessage& message = *parsed;
  const std::string& type = message.type;

  if (type == "ready") {
    replies.put({HelperReply::Kind::Ready, {}});
  } else if (type == "listening") {
    replies.put({HelperReply::Kind::Listening, {}});
  } else if (type == "stopped") {
    replies.put({HelperReply::Kind::Stopped, {}});
  } else if (type == "error") {
    const std::string text = message.message.value_or(std::string(kEngineStoppedText));
    replies.put({HelperReply::Kind::Failed, text});
    events.emit(kSpeechErrorEvent, text);
  } else if (type == "speech") {
    if (!message.text) return;
    const bool is_final = message.is_final.value_or(false);
    if (!is_final && is_blank(*message.text)) return;
    Json payload = Json::object();
    payload["text"] = *message.text;
    payload["isFinal"] = is_final;
    events.emit(kSpeechEvent, payload);
  } else if (type == "notice") {
    if (message.message) events.emit(kSpeechNoticeEvent, *message.message);
  } else if (type == "level") {
    events.emit(kSpeechLevelEvent, message.level.value_or(0));
  } else if (type == "mic-missing") {
    if (!message.message) return;
    events.press_log(*message.message);
    events.emit(kMicMissingEvent, *message.message);
  } else if (type == "mic-back") {
    events.emit(kMicMissingEvent, "");
  }
}

void run_dictation_reader(std::unique_ptr<ByteSource> output, ReplySender replies,
                          std::shared_ptr<SpeechEventSink> events) {
  // Nothing that goes wrong on this thread may end the program: a failure (out of memory, say)
  // ends the reading like a failed read.
  try {
    LineReader lines(*output, kReaderBufferSize);
    for (;;) {
      auto line = lines.next();
      if (!line.ok() || !line->has_value()) break;
      handle_helper_line(**line, replies, *events);
    }
  } catch (...) {
  }
  output.reset();
  try {
    replies.put({HelperReply::Kind::Closed, {}});
  } catch (...) {
    // The writing end still goes with this thread, so a waiting command learns that it ended.
  }
}

}  // namespace qm
