// A library preloaded (LD_PRELOAD) into a WebKitGTK program by the start benchmark
// (bench/start_time.mjs): it notes when the program passes the steps of its start, without a
// change to the program. It stands between the program and the GTK, WebKit and GObject calls
// that mark each step and appends one line "step monotonic-ns" per step to the file named by
// QM_START_MARKS:
//   loaded          the libraries are loaded (this library's constructor)
//   gtk-ready       gtk_init_check returned
//   scheme-ready    a URI scheme was registered with a web context
//   page-requested  the first webkit_web_view_load_uri
//   file-served     each page file answered through the scheme (with its path)
//   first-message   the page's first message reached the program's message handler
// The steps are read off the clock the benchmark reads (CLOCK_MONOTONIC). The library takes
// itself out of the environment, so the web view's own processes start without it.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

int marks_fd = -1;
bool first_message_seen = false;

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

void mark(std::string_view step, std::string_view detail = {}) {
  if (marks_fd < 0) return;
  std::string line(step);
  line += ' ';
  line += std::to_string(monotonic_ns());
  if (!detail.empty()) {
    line += ' ';
    line += detail;
  }
  line += '\n';
  [[maybe_unused]] const auto written = write(marks_fd, line.data(), line.size());
}

__attribute__((constructor)) void open_marks() {
  const long long loaded = monotonic_ns();
  unsetenv("LD_PRELOAD");
  const char* file = std::getenv("QM_START_MARKS");
  if (file == nullptr || *file == '\0') return;
  marks_fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  unsetenv("QM_START_MARKS");
  if (marks_fd < 0) return;
  const std::string line = "loaded " + std::to_string(loaded) + "\n";
  [[maybe_unused]] const auto written = write(marks_fd, line.data(), line.size());
}

void on_first_message(gpointer, gpointer, gpointer) {
  if (first_message_seen) return;
  first_message_seen = true;
  mark("first-message");
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

gboolean gtk_init_check(int* argc, char*** argv) {
  static const auto real = next<gboolean (*)(int*, char***)>("gtk_init_check");
  const gboolean opened = real(argc, argv);
  mark("gtk-ready");
  return opened;
}

void webkit_web_context_register_uri_scheme(WebKitWebContext* context, const gchar* scheme,
                                            WebKitURISchemeRequestCallback callback, gpointer data,
                                            GDestroyNotify destroy) {
  static const auto real =
      next<void (*)(WebKitWebContext*, const gchar*, WebKitURISchemeRequestCallback, gpointer,
                    GDestroyNotify)>("webkit_web_context_register_uri_scheme");
  real(context, scheme, callback, data, destroy);
  mark("scheme-ready", scheme);
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  static const auto real = next<void (*)(WebKitWebView*, const gchar*)>("webkit_web_view_load_uri");
  static bool requested = false;
  if (!requested) {
    requested = true;
    mark("page-requested", uri);
  }
  real(view, uri);
}

void webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request,
                                                    WebKitURISchemeResponse* response) {
  static const auto real = next<void (*)(WebKitURISchemeRequest*, WebKitURISchemeResponse*)>(
      "webkit_uri_scheme_request_finish_with_response");
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!first_message_seen) mark("file-served", path != nullptr ? path : "");
  real(request, response);
}

// Every message handler's signal gets one more handler, connected before the program's own, so
// it runs first.
gulong g_signal_connect_data(gpointer instance, const gchar* detailed_signal, GCallback handler,
                             gpointer data, GClosureNotify destroy, GConnectFlags flags) {
  static const auto real =
      next<gulong (*)(gpointer, const gchar*, GCallback, gpointer, GClosureNotify, GConnectFlags)>(
          "g_signal_connect_data");
  if (detailed_signal != nullptr &&
      std::string_view(detailed_signal).starts_with("script-message-received")) {
    real(instance, detailed_signal, G_CALLBACK(&on_first_message), nullptr, nullptr,
         static_cast<GConnectFlags>(0));
  }
  return real(instance, detailed_signal, handler, data, destroy, flags);
}

}  // extern "C"
