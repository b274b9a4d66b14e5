// Pausing and resuming the sibling voice reader while the user talks.
#pragma once

#include <string_view>

#include "common/result.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/http_client.h"

namespace qm::reader_echo {

inline constexpr std::string_view kStopUnansweredText = "Ferrin's Loft didn't answer the stop.";
inline constexpr std::string_view kResumeUnansweredText = "Ferrin's Loft didn't answer the resume.";

// True when the reader reported itself paused by this request (a resume is expected); false when
// there is nothing to resume. A reader that refuses the pause but is busy is told to stop; the
// error is only kStopUnansweredText.
Result<bool> pause_voice_reader(const Env& env, const Files& files, HttpClientMaker& http);

// Asks the reader to resume; any answer counts. Nothing is sent when there is no key.
Status resume_voice_reader(const Env& env, const Files& files, HttpClientMaker& http);

}  // namespace qm::reader_echo
