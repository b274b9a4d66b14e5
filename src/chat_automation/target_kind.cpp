/*
 * Turns a TargetKind into the words a user reads: a short name, a longer label, and sentences
 * built around the short name.
 */
#include "chat_automation/target_kind.h"

namespace qm::chat {

std::string_view display_name(TargetKind kind) {
  switch (kind) {
    case TargetKind::Claude:
      return "Claude";
    case TargetKind::Codex:
      return "Codex";
    case TargetKind::ChatGPT:
      return "ChatGPT";
    case TargetKind::Antigravity:
      return "Antigravity";
    case TargetKind::Focused:
      return "Focused";
  }
  // Reached only by a value that is none of the enumerators, which is then named like Focused.
  return "Focused";
}

std::string_view label(TargetKind kind) {
  switch (kind) {
    case TargetKind::Claude:
      return "Claude \u2014 desktop app";
    case TargetKind::Codex:
      return "Codex \u2014 current Windows task";
    case TargetKind::ChatGPT:
      return "ChatGPT \u2014 desktop app";
    case TargetKind::Antigravity:
      return "Antigravity IDE \u2014 current Windows task";
    case TargetKind::Focused:
      return "Focused text box";
  }
  return "Focused text box";
}

std::string sentence(std::string_view pattern, TargetKind kind) {
  std::string out(pattern);
  const auto at = out.find("{}");
  // Only the first "{}" is filled, and a pattern without one comes back unchanged: "{} is open"
  // with Codex gives "Codex is open".
  if (at != std::string::npos) out.replace(at, 2, display_name(kind));
  return out;
}

}  // namespace qm::chat
