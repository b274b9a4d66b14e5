// Serving the embedded page files to the web view, with the page's content-security policy.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app_config/asset_table.h"

namespace qm {

struct ServedFile {
  std::string content_type;
  std::span<const std::uint8_t> body;
  std::optional<std::string> policy;  // the Content-Security-Policy header, for HTML files
};

// The page's policy; `ipc_origin` is the shell's command channel origin, `script_hashes` the
// quoted hash sources ('sha256-...') of the shell's injected start-up scripts.
std::string content_security_policy(std::string_view ipc_origin,
                                    std::span<const std::string> script_hashes);

// The file for a request path (with its fallbacks to ".html", "/index.html" and "index.html");
// nullopt when not even "index.html" exists.
std::optional<ServedFile> serve_page_file(const AssetTable& assets, std::string_view request_path,
                                          const std::string& policy);

}  // namespace qm
