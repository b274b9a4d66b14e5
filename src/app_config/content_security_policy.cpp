/*
 * Builds the page's policy as text and splices further script sources into it. The splice walks
 * the policy one directive at a time and copies everything but the first script-src unchanged,
 * separators included. A policy without that directive gets one at its end.
 */
#include "app_config/content_security_policy.h"

#include "common/base64.h"

namespace qm {
namespace {

// The trailing space separates the IPC origin, which is appended directly.
constexpr std::string_view kPolicyBeforeIpcOrigin =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'; "
    "media-src 'self' blob:; connect-src 'self' ipc: ";

constexpr std::string_view kScriptDirective = "script-src";

std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool is_script_directive(std::string_view directive) {
  directive = trim(directive);
  // The name must end at a space or at the end of the text, so "script-src-elem" does not count as
  // script-src.
  return directive.substr(0, kScriptDirective.size()) == kScriptDirective &&
         (directive.size() == kScriptDirective.size() || directive[kScriptDirective.size()] == ' ');
}

}  // namespace

std::string content_security_policy(std::string_view ipc_origin) {
  return std::string(kPolicyBeforeIpcOrigin) + std::string(ipc_origin);
}

std::string script_hash_source(const std::array<std::uint8_t, 32>& digest) {
  return "'sha256-" + base64_encode(digest) + "'";
}

std::string add_script_sources(std::string_view policy, const std::vector<std::string>& sources) {
  std::string extra;
  // Each source brings its own leading space, so the joined text can follow a directive directly.
  for (const auto& source : sources) extra += " " + source;
  if (extra.empty()) return std::string(policy);

  std::string out;
  bool added = false;
  std::size_t start = 0;
  // With <=, the empty piece after a final ';' is still visited; then start becomes size + 1 and
  // the loop ends.
  while (start <= policy.size()) {
    const std::size_t end = std::min(policy.find(';', start), policy.size());
    const std::string_view directive = policy.substr(start, end - start);
    if (!added && is_script_directive(directive)) {
      // Keep the directive's own spacing and put the new sources at its end.
      const std::size_t kept = directive.find_last_not_of(' ') + 1;
      out += std::string(directive.substr(0, kept)) + extra + std::string(directive.substr(kept));
      added = true;
    } else {
      out += directive;
    }
    if (end < policy.size()) out += ';';
    start = end + 1;
  }
  if (!added) {
    // "default-src 'self'" becomes "default-src 'self'; script-src" plus the sources; a policy
    // already ending in ';' gets no second one.
    if (!trim(out).empty() && trim(out).back() != ';') out += ';';
    if (!out.empty()) out += ' ';
    out += std::string(kScriptDirective) + extra;
  }
  return out;
}

}  // namespace qm
