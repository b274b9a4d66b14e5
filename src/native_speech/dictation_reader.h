// The reader of a dictation helper's output: each line becomes a reply for a waiting command, an
// event for the page, both, or nothing.
#pragma once

#include <memory>
#include <string_view>

#include "common/byte_source.h"
#include "native_speech/helper_reply.h"
#include "native_speech/speech_events.h"

namespace qm {

inline constexpr std::size_t kReaderBufferSize = 8192;
inline constexpr std::string_view kEngineStoppedText = "The offline Windows speech engine stopped.";

// Acts on one line of output (without its line end).
void handle_helper_line(std::string_view line, ReplySender& replies, SpeechEventSink& events);

// The body of a reader thread: reads until the output ends or reading fails, then closes the
// output, puts Closed into the queue and gives up its writing end.
void run_dictation_reader(std::unique_ptr<ByteSource> output, ReplySender replies,
                          std::shared_ptr<SpeechEventSink> events);

}  // namespace qm
