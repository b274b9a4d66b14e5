// The custom URI scheme through which the web view reads the embedded page files.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "app_config/asset_table.h"

namespace qm::gtk {

inline constexpr std::string_view kPageScheme = "quillomead";
// Every page file lives under this origin; a message from any other page is not ours.
inline constexpr std::string_view kPageOrigin = "quillomead://localhost";
// The origin of the shell's command channel, the last source of the page's policy.
inline constexpr std::string_view kIpcOrigin = "ipc://localhost";

// The URL of an embedded page file, e.g. "index.html".
std::string page_url(std::string_view page);

// Whether `uri` is a page of ours (the scheme, host and path start of kPageOrigin).
bool is_page_uri(std::string_view uri);

// The policy for the HTML shown in `web_view`; empty for a view that is not one of ours.
using PolicyForView = std::function<std::string(WebKitWebView* web_view)>;

// Registers the page scheme with `context`: secure and CORS-enabled, so module scripts load.
// `assets` and `policy_for` must outlive the context.
void register_page_scheme(WebKitWebContext* context, const AssetTable& assets,
                          PolicyForView policy_for);

}  // namespace qm::gtk
