// The content-security policy of the page, and the script sources a shell adds to it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The page's policy; the last source is the shell's IPC origin, spelt as that shell defines it.
std::string content_security_policy(std::string_view ipc_origin);

// The policy's quoted hash form of a script's SHA-256 digest: 'sha256-<base64>'.
std::string script_hash_source(const std::array<std::uint8_t, 32>& digest);

// `policy` with `sources` appended to its script-src directive (added when it has none).
std::string add_script_sources(std::string_view policy, const std::vector<std::string>& sources);

}  // namespace qm
