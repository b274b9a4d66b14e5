// The reference for the whole program's idle benchmark: a bare WebKitGTK window of the bar's size
// showing the same page files (the program's embedded table) from a scheme of the same kind, with
// nothing of the program around it. It prints "ready" once the page has loaded and runs until it
// is ended. With --first-message, the page also gets a bare channel object of the shape the
// program's page expects (its label and a post that hands each text to a message handler), so the
// page runs as far as its first message, and the view prints "message" when that arrives; the
// start benchmark (bench/start_time.mjs) times this window's start to that message.
//   reference_page_view [--first-message]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "app_config/app_context.h"
#include "app_config/asset_table.h"
#include "app_config/page_server.h"

namespace {

constexpr const char* kScheme = "reference";
constexpr const char* kMessageHandler = "reference";

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const auto response = qm::serve_page(qm::embedded_assets(), path != nullptr ? path : "", "");
  if (!response) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such page file.");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(
      response->bytes.data(), static_cast<gssize>(response->bytes.size()), nullptr);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(response->bytes.size()));
  webkit_uri_scheme_response_set_status(answer, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(answer, response->content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::printf("ready\n");
  std::fflush(stdout);
}

void on_message(WebKitUserContentManager*, gpointer, gpointer) {
  static bool seen = false;
  if (seen) return;
  seen = true;
  std::printf("message\n");
  std::fflush(stdout);
}

// A channel object of the shape the page reads (label, post, receive) and nothing more.
WebKitUserContentManager* bare_channel(const std::string& label) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);
  g_signal_connect(content, (std::string("script-message-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(&on_message), nullptr);
  const std::string script = "window.__QUILLOMEAD__ = { label: \"" + label +
                             "\", receive: null, post: (text) => window.webkit.messageHandlers." +
                             kMessageHandler + ".postMessage(String(text)) };";
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  return content;
}

}  // namespace

int main(int argc, char** argv) {
  const bool first_message = argc == 2 && std::string_view(argv[1]) == "--first-message";
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "reference_page_view: no display\n");
    return 1;
  }
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, kScheme, &serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  const qm::WindowDefinition bar = qm::main_window_definition();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Reference page view");
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(bar.width),
                              static_cast<int>(bar.height));
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
    gtk_widget_set_visual(window, rgba);
  }
  gtk_widget_set_app_paintable(window, TRUE);
  WebKitUserContentManager* content =
      first_message ? bare_channel(bar.label) : webkit_user_content_manager_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  const std::string url = std::string(kScheme) + "://localhost/" + bar.page;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  return 0;
}
