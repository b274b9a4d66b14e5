// The reference for the whole program's idle benchmark: a bare WebKitGTK window of the bar's size
// showing the same page files (the program's embedded table) from a scheme of the same kind, with
// nothing of the program around it. It prints "ready" once the page has loaded and runs until it
// is ended.
//   reference_page_view
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "app_config/app_context.h"
#include "app_config/asset_table.h"
#include "app_config/page_server.h"

namespace {

constexpr const char* kScheme = "reference";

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

}  // namespace

int main() {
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
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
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
