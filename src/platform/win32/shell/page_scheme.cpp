/*
 * Answers WebView2's requests for page files from the embedded asset table. A request at the app
 * origin is reduced to its path, looked up together with the window's policy, and turned into a
 * response with status, headers and a memory stream. Each window has its own policy, because the
 * bridge script depends on the window's label.
 */
#include "platform/win32/shell/page_scheme.h"

// After windows.h (included by the WebView2 declarations): it needs its types.
#include <shlwapi.h>

#include <span>

#include "app_config/content_security_policy.h"
#include "app_config/page_server.h"
#include "platform/sha256.h"
#include "platform/win32/shell/webview_bridge.h"
#include "platform/win32/system/com.h"

namespace qm::win32 {
namespace {

using namespace webview2;

// The quoted policy source of the bridge script's digest.
std::string bridge_hash_source(std::string_view script) {
  return script_hash_source(sha256(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(script.data()), script.size())));
}

}  // namespace

std::string page_policy(std::string_view label) {
  // The digest must cover exactly the bytes of the script that the view runs, so both come from
  // bridge_script with the same label.
  return add_script_sources(content_security_policy(kAppOrigin),
                            {bridge_hash_source(bridge_script(label))});
}

std::string request_path(std::string_view url) {
  // The URL must begin with kAppOrigin, which the caller checks first. The origin followed by
  // "/a.html?x=1#top" gives "/a.html".
  std::string_view path = url.substr(kAppOrigin.size());
  const auto cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  return path.empty() ? "/" : std::string(path);
}

void serve_page_request(const AssetTable& assets, std::string_view label,
                        ICoreWebView2Environment& environment,
                        ICoreWebView2WebResourceRequestedEventArgs& args) {
  ComRef<ICoreWebView2WebResourceRequest> request;
  LPWSTR raw_uri = nullptr;
  if (FAILED(args.get_Request(request.put())) || !request || FAILED(request->get_Uri(&raw_uri))) {
    return;
  }
  const std::string uri = take_co_string(raw_uri);
  if (!is_app_origin_uri(uri)) return;
  const auto served = serve_page(assets, request_path(uri), page_policy(label));
  ComRef<IStream> body;
  int status = 404;
  std::string reason = "Not Found";
  std::string headers = "Content-Type: text/plain; charset=utf-8";
  if (served) {
    status = 200;
    reason = "OK";
    headers = "Content-Type: " + served->content_type;
    if (served->content_security_policy) {
      headers += "\r\nContent-Security-Policy: " + *served->content_security_policy;
    }
    // SHCreateMemStream copies the bytes, so the stream does not depend on `served` after this
    // function returns.
    body = ComRef<IStream>::adopt(
        SHCreateMemStream(served->bytes.data(), static_cast<UINT>(served->bytes.size())));
  } else {
    body = ComRef<IStream>::adopt(SHCreateMemStream(nullptr, 0));
  }
  ComRef<ICoreWebView2WebResourceResponse> response;
  // If no response can be made, none is set and the request goes on as if it had not been handled
  // here.
  if (SUCCEEDED(environment.CreateWebResourceResponse(body.get(), status, to_wide(reason).c_str(),
                                                      to_wide(headers).c_str(), response.put()))) {
    args.put_Response(response.get());
  }
}

}  // namespace qm::win32
