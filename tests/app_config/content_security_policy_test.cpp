/*
 * Pins down the exact text of the page policy, the form of a script hash source and the way such
 * sources are merged into a policy. The policy builder takes the shell's IPC origin and puts it
 * last, and the digest formatter yields quoted strings of the kind that the merging function
 * accepts. Whole strings are compared, so directive order, spacing and the lack of a closing
 * semicolon all count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_config/content_security_policy.h"

namespace qm {
namespace {

TEST(ContentSecurityPolicy, EndsWithTheShellsIpcOrigin) {
  EXPECT_EQ(content_security_policy("ipc://localhost"),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'; "
            "media-src 'self' blob:; connect-src 'self' ipc: ipc://localhost");
  EXPECT_EQ(content_security_policy("http://ipc.localhost"),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'; "
            "media-src 'self' blob:; connect-src 'self' ipc: http://ipc.localhost");
}

TEST(ContentSecurityPolicy, ScriptHashSourceIsTheQuotedBase64Digest) {
  // SHA-256 of the empty input.
  const std::array<std::uint8_t, 32> empty = {0xe3, 0xb0, 0xc4, 0x42, 0x98, 0xfc, 0x1c, 0x14,
                                              0x9a, 0xfb, 0xf4, 0xc8, 0x99, 0x6f, 0xb9, 0x24,
                                              0x27, 0xae, 0x41, 0xe4, 0x64, 0x9b, 0x93, 0x4c,
                                              0xa4, 0x95, 0x99, 0x1b, 0x78, 0x52, 0xb8, 0x55};
  // The 32 digest bytes give 44 base64 characters, the last of them = padding. The single quotes
  // belong to the source, because CSP syntax requires them around a hash.
  EXPECT_EQ(script_hash_source(empty), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(ContentSecurityPolicy, ScriptSourcesJoinTheScriptDirective) {
  struct Case {
    std::string policy;
    std::vector<std::string> sources;
    std::string expected;
  };
  // Sources go at the end of the script-src directive wherever it stands in the policy. Without
  // such a directive, a new one is appended that holds just the hashes and no 'self'. An empty
  // source list adds nothing, so the policy comes back as it was.
  const std::vector<Case> cases = {
      {content_security_policy("ipc://localhost"),
       {"'sha256-AAAA'"},
       "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'sha256-AAAA'; "
       "media-src 'self' blob:; connect-src 'self' ipc: ipc://localhost"},
      {"script-src 'self'",
       {"'sha256-A'", "'sha256-B'"},
       "script-src 'self' 'sha256-A' 'sha256-B'"},
      {"default-src 'self'; script-src 'self'",
       {"'sha256-A'"},
       "default-src 'self'; script-src 'self' 'sha256-A'"},
      // A directive whose name merely starts like script-src is another directive.
      {"script-src-elem 'self'; script-src 'none'",
       {"'sha256-A'"},
       "script-src-elem 'self'; script-src 'none' 'sha256-A'"},
      {"default-src 'self'", {"'sha256-A'"}, "default-src 'self'; script-src 'sha256-A'"},
      {"default-src 'self'", {}, "default-src 'self'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(add_script_sources(c.policy, c.sources), c.expected) << c.policy;
  }
}

}  // namespace
}  // namespace qm
