// Serving the embedded page files to the web view: the request path rules, the content type, and
// the content-security policy on HTML.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app_config/asset_table.h"

namespace qm {

struct PageResponse {
  std::string path;  // the file served, with its leading "/"
  std::span<const std::uint8_t> bytes;
  std::string content_type;
  std::optional<std::string> content_security_policy;  // HTML only
};

// The request path with one trailing "/" dropped and its percent escapes decoded; an escape that
// is not "%" and two hex digits stays as it is.
std::string decode_request_path(std::string_view request_path);

// The file for `request_path`: the path itself, then with ".html", then with "/index.html", then
// "index.html". nullopt only when even "index.html" is missing. HTML is served with `html_policy`.
std::optional<PageResponse> serve_page(const AssetTable& assets, std::string_view request_path,
                                       std::string_view html_policy);

// The content type of a file, by its extension, else by its first bytes.
std::string content_type_for(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace qm
