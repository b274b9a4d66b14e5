// Addresses of the web's two schemes, http and https, read the way browsers read them: the one
// parser behind every address test and every request made from what was tested.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qm {

struct Url {
  std::string scheme;    // "http" or "https"
  std::string username;  // percent-encoded, as serialised
  std::string password;  // percent-encoded, as serialised
  std::string host;      // lower-case name, dotted IPv4 address or "[...]" IPv6 address
  std::optional<std::uint16_t> port;    // nullopt: none given, or the scheme's default
  std::string path;                     // "/" followed by the segments, percent-encoded
  std::optional<std::string> query;     // without the "?"
  std::optional<std::string> fragment;  // without the "#"

  // The address in its normal written form; parsing it again gives the same Url.
  std::string serialise() const;
  // The text after the path's last "/", still percent-encoded (empty when the path ends in "/").
  std::string_view last_path_segment() const;

  friend bool operator==(const Url&, const Url&) = default;
};

// Reads an absolute http or https address; an Error for anything else or anything malformed.
Result<Url> parse_url(std::string_view text);

}  // namespace qm
