/*
 * Answers the web view's requests for page files from the program's asset table.
 * register_page_scheme hands WebKit a heap-allocated SchemeServer, which comes back as the data
 * pointer of serve on each request and is deleted by free_server. serve checks the address, asks
 * for the view's policy, looks the file up and finishes the request once, with a response or with
 * a not-found error.
 */
#include "platform/linux/shell/page_scheme.h"

#include <cstdio>
#include <memory>

#include "app_config/page_server.h"

namespace qm::gtk {
namespace {

struct SchemeServer {
  const AssetTable& assets;
  PolicyForView policy_for;
};

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such page file.");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& server = *static_cast<SchemeServer*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || !is_page_uri(uri)) return finish_not_found(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string policy = server.policy_for(webkit_uri_scheme_request_get_web_view(request));
  const auto response = serve_page(server.assets, path != nullptr ? path : "", policy);
  if (!response) return finish_not_found(request);

  // The bytes are the program's own constant data: the stream reads them in place.
  GInputStream* stream = g_memory_input_stream_new_from_data(
      response->bytes.data(), static_cast<gssize>(response->bytes.size()), nullptr);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(response->bytes.size()));
  webkit_uri_scheme_response_set_status(answer, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(answer, response->content_type.c_str());
  if (response->content_security_policy) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy",
                                response->content_security_policy->c_str());
    webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  }
  webkit_uri_scheme_request_finish_with_response(request, answer);
  // The request holds its own references to the response and, through it, the stream; these two
  // calls give up the ones made here.
  g_object_unref(answer);
  g_object_unref(stream);
}

void free_server(gpointer data) {
  delete static_cast<SchemeServer*>(data);
}

}  // namespace

std::string page_url(std::string_view page) {
  return std::string(kPageOrigin) + "/" + std::string(page);
}

bool is_page_uri(std::string_view uri) {
  const std::string prefix = std::string(kPageOrigin) + "/";
  return uri.substr(0, prefix.size()) == prefix;
}

void register_page_scheme(WebKitWebContext* context, const AssetTable& assets,
                          PolicyForView policy_for) {
  const std::string scheme(kPageScheme);
  auto server = std::make_unique<SchemeServer>(SchemeServer{assets, std::move(policy_for)});
  // From here the context owns the server and frees it through free_server; the asset table is
  // held only by reference.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve, server.release(),
                                         &free_server);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace qm::gtk
