// The update feed: its record and reading rules, the address it is fetched from, the HTTP client
// settings of every updater request, and the order of version texts.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/env.h"
#include "platform/http_client.h"

namespace qm::updater {

inline constexpr std::string_view kCurrentVersion = "1.4.0";
// The host of the update server (a build setting shared with the page): the default feed's host
// and the only host an installer may come from over https.
inline constexpr std::string_view kUpdateServerHost = QM_UPDATE_SERVER_HOST;

struct Feed {
  std::string version;
  std::string url;
  std::uint64_t size = 0;
  std::string sha256;
  std::string notes;
  std::string silent_args;
  friend bool operator==(const Feed&, const Feed&) = default;
};

// A feed document: an object with the six keys (others skipped), or an array of the values in
// field order. All or nothing.
Result<Feed> read_feed(std::string_view document);

// "VMG_UPDATE_DEV" is exactly "1".
bool development_switch_on(const Env& env);

// The default feed address, or "QUILLOMEAD_UPDATE_FEED" unchanged while the switch is on.
std::string update_feed_url(const Env& env);

// The client of every updater request, with the given limit on the whole exchange.
HttpClientSettings update_http_settings(std::chrono::milliseconds total_limit);
Result<std::unique_ptr<HttpClient>> update_http_client(HttpClientMaker& maker,
                                                       std::chrono::milliseconds total_limit);

struct ParsedVersion {
  std::vector<std::uint64_t> pieces;  // never empty
  bool has_suffix = false;
  friend bool operator==(const ParsedVersion&, const ParsedVersion&) = default;
};

ParsedVersion parse_version(std::string_view text);
// The order of `a` relative to `b`.
std::strong_ordering compare_versions(std::string_view a, std::string_view b);

}  // namespace qm::updater
