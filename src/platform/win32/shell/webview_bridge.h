// What joins the page to the WebView2 shell: the one origin the page is served from and talks
// from, and the start-up script that gives the page its bridge object.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// The one origin from which the shell serves the page and accepts its messages.
inline constexpr std::string_view kAppOrigin = "https://quillomead.localhost";

// True when `uri` is a document of the app origin (and not, say,
// https://quillomead.localhost.evil).
bool is_app_origin_uri(std::string_view uri);

// The script that runs before any page script and defines window.__QUILLOMEAD__ for the window
// `label`, over WebView2's window.chrome.webview.
std::string bridge_script(std::string_view label);

}  // namespace qm
