// The companion's debug log: plain lines appended to "vessimoran-companion-debug.log" in the
// temporary folder. Writing never fails towards the caller; with no temporary folder the line is
// dropped.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/files.h"

namespace qm::chat {

inline constexpr std::string_view kDebugLogName = "vessimoran-companion-debug.log";

class DebugLog {
 public:
  DebugLog(const Env& env, const Files& files) : env_(env), files_(files) {}
  // None when the system reports no temporary folder.
  std::optional<std::filesystem::path> path() const;
  void write(std::string_view line) const;

 private:
  const Env& env_;
  const Files& files_;
};

// A text in debug form: between double quotes, with a backslash before a quote or backslash and
// the usual escapes for control characters.
std::string debug_form(std::string_view text);
// "None", or "Some(" + the text in debug form + ")".
std::string optional_debug_form(const std::optional<std::string>& text);
// Each word in double quotes, separated by ", ", between square brackets.
std::string list_form(const std::vector<std::string>& words);

}  // namespace qm::chat
