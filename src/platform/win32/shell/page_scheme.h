// The page files that WebView2 asks for at the app origin, answered from the embedded table.
#pragma once

#include <string>
#include <string_view>

#include "app_config/asset_table.h"
#include "platform/win32/shell/webview2_api.h"

namespace qm::win32 {

// The page's policy in the window `label`, naming the hash of that window's bridge script.
std::string page_policy(std::string_view label);

// The path of an app-origin URL, without query or fragment; "/" for the origin itself.
std::string request_path(std::string_view url);

// Answers one resource request of the window `label`: a page file, or "404 Not Found". Requests
// outside the app origin are left to WebView2.
void serve_page_request(const AssetTable& assets, std::string_view label,
                        webview2::ICoreWebView2Environment& environment,
                        webview2::ICoreWebView2WebResourceRequestedEventArgs& args);

}  // namespace qm::win32
