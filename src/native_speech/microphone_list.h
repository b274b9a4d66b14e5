// The microphone list: the helper program run in its listing mode.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "platform/process.h"

namespace qm {

inline constexpr std::string_view kMicrophonesNotListedText =
    "The microphones could not be listed: ";
// A listing helper that has not finished by then is ended.
inline constexpr std::chrono::seconds kListingLimit{15};
inline constexpr std::chrono::milliseconds kListingPoll{30};
// The most of a listing's output that is kept; what comes after it is read and dropped, and a line
// that it cuts short does not count.
inline constexpr std::size_t kListingOutputLimit = std::size_t{1} << 20;

// The names of the "device" messages in the listing output, in order, exactly as printed.
std::vector<std::string> parse_microphone_listing(std::string_view output);

// Runs the helper at `helper` with "--list-devices" and answers the names it printed.
Result<std::vector<std::string>> list_microphones_body(ProcessLauncher& launcher, Clock& clock,
                                                       const std::filesystem::path& helper);

}  // namespace qm
