/*
 * Wraps one GTK toplevel with a WebKit view inside, and carries messages between its page and the
 * program. The constructor sets up script, policy and window before it loads the page; GTK signals
 * then arrive at static handlers, which get the ShellWindow as their data pointer and report to
 * ShellWindowEvents. Methods that need the window check alive() first, since the window can be
 * destroyed before this object. After construction, window geometry is given and reported in
 * physical pixels while GTK works in logical ones, so it is divided by scale() on the way in and
 * multiplied on the way out.
 */
#include "platform/linux/shell/shell_window_gtk.h"

#include <algorithm>
#include <cmath>

#include "app_config/content_security_policy.h"
#include "platform/linux/shell/bridge_script.h"
#include "platform/linux/shell/monitors.h"
#include "platform/linux/shell/page_scheme.h"
#include "platform/linux/shell/shell_log.h"
#include "platform/linux/shell/window_frame.h"
#include "platform/linux/shell/window_shape.h"
#include "platform/linux/shell/x11_window_id.h"
#include "platform/sha256.h"

namespace qm::gtk {
namespace {

Sha256Digest digest_of(std::string_view text) {
  return sha256({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Rounds halves away from zero: at scale 2, 801 gives 401 and -3 gives -2. The scale must not be
// 0, which scale() ensures.
int to_logical(int physical, int scale) {
  return static_cast<int>(std::lround(static_cast<double>(physical) / scale));
}

// The key under which a web view of the shell carries the policy of its HTML.
constexpr const char* kPolicyKey = "quillomead-html-policy";

struct ClipboardRequest {
  ReplyCallback answer;
};

std::string termination_cause(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "its web process crashed or was killed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "its web process used too much memory";
    default:
      return "its web process ended (reason " + std::to_string(static_cast<int>(reason)) + ")";
  }
}

void on_clipboard_text(GtkClipboard*, const gchar* text, gpointer data) {
  // Takes back the ownership released in clipboard_read_text, so the request is freed on return. A
  // null text, which GTK gives when the clipboard holds none, is answered as JSON null.
  std::unique_ptr<ClipboardRequest> request(static_cast<ClipboardRequest*>(data));
  request->answer(Reply::value(text != nullptr ? Json(std::string(text)) : Json(nullptr)));
}

}  // namespace

std::optional<std::string> html_policy_of(WebKitWebView* view) {
  const auto* policy = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kPolicyKey));
  if (policy == nullptr) return std::nullopt;
  return std::string(policy);
}

ShellWindow::ShellWindow(std::uint64_t id, const WindowDefinition& definition,
                         WebKitWebContext* context, std::string_view base_policy,
                         ShellWindowEvents& events)
    : id_(id), label_(definition.label), page_url_(page_url(definition.page)), events_(events) {
  // The hash covers the exact script text that is injected below, and the label goes into that
  // script, so the policy is worked out per window. Changing the text after the hash is taken
  // would leave the policy naming another script.
  const std::string script = bridge_script(label_);
  const std::string html_policy =
      add_script_sources(base_policy, {script_hash_source(digest_of(script))});

  content_ = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  const std::string handler(kMessageHandlerName);
  webkit_user_content_manager_register_script_message_handler(content_.get(), handler.c_str());
  g_signal_connect(content_.get(), ("script-message-received::" + handler).c_str(),
                   G_CALLBACK(&ShellWindow::on_script_message), this);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_.get(), user_script);
  webkit_user_script_unref(user_script);

  view_ = GObjectRef<WebKitWebView>::adopt(
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "user-content-manager", content_.get(), nullptr)));
  // Must be in place before the load below: the page scheme reads this policy when the page is
  // requested, and falls back to the base policy, without the script's hash, when there is none.
  g_object_set_data_full(G_OBJECT(view_.get()), kPolicyKey, g_strdup(html_policy.c_str()), g_free);
  // GTK keeps toplevel windows alive itself until they are destroyed; this reference is ours.
  window_ = GObjectRef<GtkWidget>::share(gtk_window_new(GTK_WINDOW_TOPLEVEL));

  GtkWindow* window = GTK_WINDOW(window_.get());
  GtkWidget* widget = window_.get();
  gtk_window_set_title(window, definition.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(std::lround(definition.width)),
                              static_cast<int>(std::lround(definition.height)));
  gtk_window_set_resizable(window, definition.resizable);
  if (!definition.resizable) {
    pin_size({static_cast<int>(std::lround(definition.width)),
              static_cast<int>(std::lround(definition.height))});
  }
  gtk_window_set_decorated(window, definition.decorations);
  gtk_window_set_keep_above(window, definition.always_on_top);
  always_on_top_ = definition.always_on_top;
  shadow_ = definition.shadow;
  if (definition.position) {
    gtk_window_move(window, static_cast<int>(std::lround(definition.position->first)),
                    static_cast<int>(std::lround(definition.position->second)));
  }
  if (!definition.focused) gtk_window_set_focus_on_map(window, FALSE);
  // The visual has to be set before the window is realized; a screen without an RGBA visual leaves
  // the default one. The view's own background is cleared too, or it would cover the transparent
  // window.
  if (definition.transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
      gtk_widget_set_visual(widget, rgba);
    }
    gtk_widget_set_app_paintable(widget, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_.get(), &clear);
  } else if (definition.background_color) {
    GdkRGBA colour{};
    if (gdk_rgba_parse(&colour, definition.background_color->c_str())) {
      webkit_web_view_set_background_color(view_.get(), &colour);
    }
  }
  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view_.get()));
  apply_window_frame(widget, definition);

  g_signal_connect(widget, "destroy", G_CALLBACK(&ShellWindow::on_destroy), this);
  g_signal_connect(widget, "configure-event", G_CALLBACK(&ShellWindow::on_configure), this);
  g_signal_connect(view_.get(), "button-press-event", G_CALLBACK(&ShellWindow::on_button_press),
                   this);
  g_signal_connect(view_.get(), "button-release-event", G_CALLBACK(&ShellWindow::on_button_release),
                   this);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(&ShellWindow::on_load_changed), this);
  g_signal_connect(view_.get(), "web-process-terminated",
                   G_CALLBACK(&ShellWindow::on_web_process_terminated), this);

  webkit_web_view_load_uri(view_.get(), page_url_.c_str());
  // Shown even when the window stays hidden: WindowAction::Show later shows just the toplevel, so
  // its child must be ready.
  gtk_widget_show(GTK_WIDGET(view_.get()));
  if (definition.visible) {
    gtk_widget_show(widget);
    if (definition.focused) gtk_window_present(window);
  }
  gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
  // Seeds the position that on_configure compares with, so an event at the same place is not
  // reported as a move.
  const Rect placed = outer_rect();
  last_position_ = {placed.x, placed.y};
}

ShellWindow::~ShellWindow() {
  // Handlers go first, so that destroying the window here does not call on_destroy and report an
  // object that is being torn down. After on_destroy has run, window_ is empty and the last block
  // is skipped.
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
  if (view_) g_signal_handlers_disconnect_by_data(view_.get(), this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    gtk_widget_destroy(window_.get());
  }
}

void ShellWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                    gpointer data) {
  auto& self = *static_cast<ShellWindow*>(data);
  if (!self.alive()) return;
  // The view's current address is checked for each message, because the script and its handler
  // belong to the view, whatever page it has gone to.
  const char* uri = webkit_web_view_get_uri(self.view_.get());
  if (uri == nullptr || !is_page_uri(uri)) {
    log_shell("dropped a message from a page of another origin: " +
              std::string(uri != nullptr ? uri : "(no address)"));
    return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value)) {
    log_shell("dropped a page message that is not text");
    return;
  }
  char* text = jsc_value_to_string(value);
  const std::string message = text != nullptr ? text : "";
  g_free(text);
  // The page's request may close this window; nothing of it is touched after this call.
  self.events_.on_page_message(self, message);
}

gboolean ShellWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& self = *static_cast<ShellWindow*>(data);
  // A double click also sends GDK_2BUTTON_PRESS; only plain presses are kept. The event is copied
  // because GTK's own is valid just during the handler, while StartDragging needs its button,
  // place and time later.
  if (event->type == GDK_BUTTON_PRESS) {
    self.last_press_.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
  }
  return FALSE;
}

gboolean ShellWindow::on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
  // With the press forgotten, StartDragging fails until the next one.
  static_cast<ShellWindow*>(data)->last_press_.reset();
  return FALSE;
}

gboolean ShellWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto& self = *static_cast<ShellWindow*>(data);
  const Rect outer = self.outer_rect();
  const PixelPoint position{outer.x, outer.y};
  // Configure events come for size changes as well. Going from 800x600 to 900x600 at (100, 50)
  // leaves the position equal and reports nothing.
  if (position.x != self.last_position_.x || position.y != self.last_position_.y) {
    self.last_position_ = position;
    self.events_.on_window_moved(self, position);
  }
  return FALSE;
}

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& self = *static_cast<ShellWindow*>(data);
  // Counted at commit, when the view switches to the new document, so reloads and navigations
  // count too.
  if (event == WEBKIT_LOAD_COMMITTED) ++self.page_generation_;
  if (event == WEBKIT_LOAD_FINISHED && self.reloading_) {
    self.reloading_ = false;
    log_shell("the page of the window \"" + self.label_ + "\" is loaded again");
  }
}

gboolean ShellWindow::on_web_process_terminated(WebKitWebView*,
                                                WebKitWebProcessTerminationReason reason,
                                                gpointer data) {
  auto& self = *static_cast<ShellWindow*>(data);
  if (!self.alive()) return FALSE;
  self.events_.on_page_process_ended(self, termination_cause(reason));
  return TRUE;
}

void ShellWindow::on_destroy(GtkWidget*, gpointer data) {
  auto& self = *static_cast<ShellWindow*>(data);
  // Disconnected first, so no later signal reaches this object. window_ is emptied before the
  // report, so the destructor does not destroy the widget again; the report comes last, and self
  // is not touched after it.
  g_signal_handlers_disconnect_by_data(self.content_.get(), &self);
  g_signal_handlers_disconnect_by_data(self.view_.get(), &self);
  g_signal_handlers_disconnect_by_data(self.window_.get(), &self);
  self.window_.reset();
  self.last_press_.reset();
  self.events_.on_window_destroyed(self);
}

void ShellWindow::deliver(std::string_view message_text) {
  // A message for a destroyed window is dropped without an error.
  if (!alive()) return;
  const std::string script = delivery_script(message_text);
  // The length is passed, so the text needs no terminator. There is no callback: the script's
  // result, or an exception in it, is not seen here.
  webkit_web_view_evaluate_javascript(view_.get(), script.data(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void ShellWindow::close() {
  // The destroy signal fires within this call, so on_destroy has reported the end of the window by
  // the time it returns.
  if (alive()) gtk_widget_destroy(window_.get());
}

void ShellWindow::reload_page() {
  // A view whose web process ended starts a new one for the next load.
  if (!alive()) return;
  // on_load_changed clears the flag at the next finished load and logs it; ordinary loads log
  // nothing. The window's own page is loaded, not an address the view may have gone to.
  reloading_ = true;
  webkit_web_view_load_uri(view_.get(), page_url_.c_str());
}

Result<WindowHandle> ShellWindow::native_handle() {
  if (!alive()) return fail(missing_window_text(label_));
  // Realizing creates the X11 window without showing it, so a window that is still hidden has a
  // handle too.
  gtk_widget_realize(window_.get());
  const auto id = x11_window_id(gtk_widget_get_window(window_.get()));
  if (!id) return fail("The window \"" + label_ + "\" has no X11 window.");
  return *id;
}

// GTK sizes a window that is not resizable to its size request, so that request is its size.
void ShellWindow::pin_size(PixelSize logical) {
  gtk_widget_set_size_request(window_.get(), logical.width, logical.height);
}

Status ShellWindow::missing() const {
  return fail(missing_window_text(label_));
}

int ShellWindow::scale() const {
  // At least 1, since to_logical divides by it. Once the window is gone the answer is 1, which
  // cursor_position can meet because it does not check alive().
  return alive() ? std::max(1, gtk_widget_get_scale_factor(window_.get())) : 1;
}

Status ShellWindow::act(WindowAction action) {
  if (!alive()) return missing();
  GtkWindow* window = GTK_WINDOW(window_.get());
  switch (action) {
    case WindowAction::Close:
      close();
      break;
    case WindowAction::Minimize:
      gtk_window_iconify(window);
      break;
    case WindowAction::Show:
      gtk_widget_show(window_.get());
      break;
    case WindowAction::SetFocus:
      gtk_window_present(window);
      break;
    case WindowAction::Unmaximize:
      gtk_window_unmaximize(window);
      break;
    case WindowAction::StartDragging: {
      // The window manager carries on the drag from a real press, so its button, root position and
      // time are handed over; on_button_release has dropped them if the button is up.
      if (!last_press_) {
        return fail("The window can be dragged only while a mouse button is held down on it.");
      }
      const auto& press = last_press_->button;
      gtk_window_begin_move_drag(window, static_cast<gint>(press.button),
                                 static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                                 press.time);
      break;
    }
  }
  return {};
}

Status ShellWindow::set_switch(WindowSwitch which, bool on) {
  if (!alive()) return missing();
  GtkWindow* window = GTK_WINDOW(window_.get());
  switch (which) {
    case WindowSwitch::Resizable: {
      int width = 0;
      int height = 0;
      // Read before the switch: once the window is not resizable GTK fits it to its size request,
      // and the present size would be lost.
      gtk_window_get_size(window, &width, &height);
      gtk_window_set_resizable(window, on);
      if (on) {
        // -1 clears the pinned request, which would otherwise stay as the smallest size the window
        // could shrink to.
        gtk_widget_set_size_request(window_.get(), -1, -1);
      } else {
        pin_size({width, height});
      }
      break;
    }
    case WindowSwitch::AlwaysOnTop:
      gtk_window_set_keep_above(window, on);
      always_on_top_ = on;
      break;
    case WindowSwitch::Decorations:
      gtk_window_set_decorated(window, on);
      break;
    case WindowSwitch::Shadow:
      // An undecorated X11 window has no shadow of its own for GTK to switch.
      shadow_ = on;
      break;
    case WindowSwitch::VisibleOnAllWorkspaces:
      if (on) {
        gtk_window_stick(window);
      } else {
        gtk_window_unstick(window);
      }
      break;
  }
  return {};
}

Status ShellWindow::set_outer_position(PixelPoint position) {
  if (!alive()) return missing();
  const int s = scale();
  gtk_window_move(GTK_WINDOW(window_.get()), to_logical(position.x, s), to_logical(position.y, s));
  return {};
}

Status ShellWindow::set_inner_size(PixelSize size) {
  if (!alive()) return missing();
  const int s = scale();
  // GTK takes only sizes above 0, so each side is at least 1: 801x0 at scale 2 becomes 401x1.
  const PixelSize logical{std::max(1, to_logical(size.width, s)),
                          std::max(1, to_logical(size.height, s))};
  if (!gtk_window_get_resizable(GTK_WINDOW(window_.get()))) pin_size(logical);
  gtk_window_resize(GTK_WINDOW(window_.get()), logical.width, logical.height);
  return {};
}

Status ShellWindow::set_shape(const std::vector<Rect>& boxes) {
  if (!alive()) return missing();
  return shape_window(window_.get(), boxes);
}

double ShellWindow::scale_factor() {
  return static_cast<double>(scale());
}

Rect ShellWindow::inner_rect() {
  if (!alive()) return {};
  GtkWindow* window = GTK_WINDOW(window_.get());
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  // The origin leaves out the window manager's frame. Before the window is realized there is no
  // GDK window, and GTK's own record of the position is used.
  if (GdkWindow* native = gtk_widget_get_window(window_.get())) {
    gdk_window_get_origin(native, &x, &y);
  } else {
    gtk_window_get_position(window, &x, &y);
  }
  const int s = scale();
  return {x * s, y * s, width * s, height * s};
}

Rect ShellWindow::outer_rect() {
  if (!alive()) return {};
  GdkWindow* native = gtk_widget_get_window(window_.get());
  // A window not yet realized has no frame to measure, so its inner rectangle is the answer. The
  // frame extents below include the window manager's borders and title bar.
  if (native == nullptr) return inner_rect();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(native, &frame);
  const int s = scale();
  return {frame.x * s, frame.y * s, frame.width * s, frame.height * s};
}

PixelPoint ShellWindow::cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return {};
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  const int s = scale();
  return {x * s, y * s};
}

bool ShellWindow::flag(WindowFlag which) {
  if (!alive()) return false;
  GtkWindow* window = GTK_WINDOW(window_.get());
  switch (which) {
    case WindowFlag::Minimized: {
      GdkWindow* native = gtk_widget_get_window(window_.get());
      return native != nullptr && (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    }
    case WindowFlag::Maximized:
      return gtk_window_is_maximized(window);
    case WindowFlag::Focused:
      return gtk_window_is_active(window);
    case WindowFlag::Visible:
      return gtk_widget_get_visible(window_.get());
    case WindowFlag::Decorated:
      return gtk_window_get_decorated(window);
    case WindowFlag::Resizable:
      return gtk_window_get_resizable(window);
    case WindowFlag::AlwaysOnTop:
      // GTK 3 has no getter for this, so the answer is the value last asked for, whatever the
      // window manager made of it.
      return always_on_top_;
  }
  return false;
}

std::string ShellWindow::title() {
  if (!alive()) return {};
  const char* title = gtk_window_get_title(GTK_WINDOW(window_.get()));
  return title != nullptr ? title : "";
}

std::optional<Monitor> ShellWindow::current_monitor() {
  if (!alive()) return std::nullopt;
  GdkDisplay* display = gtk_widget_get_display(window_.get());
  GdkWindow* native = gtk_widget_get_window(window_.get());
  // A window not yet realized is on no monitor, so the primary one is given.
  if (native == nullptr) return primary_monitor();
  return describe_monitor(display, gdk_display_get_monitor_at_window(display, native));
}

std::optional<Monitor> ShellWindow::primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  // GDK may name no primary monitor; describe_monitor then answers nullopt.
  return describe_monitor(display, gdk_display_get_primary_monitor(display));
}

std::vector<Monitor> ShellWindow::available_monitors() {
  return display_monitors(gdk_display_get_default());
}

void ShellWindow::clipboard_read_text(ReplyCallback answer) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  auto request = std::make_unique<ClipboardRequest>(ClipboardRequest{std::move(answer)});
  // The request passes to the callback, which frees it. It holds the answer and no pointer to this
  // window, so the window may close in the meantime.
  gtk_clipboard_request_text(clipboard, &on_clipboard_text, request.release());
}

Status ShellWindow::clipboard_write_text(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  return {};
}

void ShellWindow::hotkey(HotkeyOp op, const std::string& hotkey, ReplyCallback answer) {
  // Answered here rather than passed on, because on_hotkey_op would apply the operation under the
  // id of a window that is gone.
  if (!alive()) return answer(Reply::error(missing_window_text(label_)));
  events_.on_hotkey_op(*this, op, hotkey, answer);
}

}  // namespace qm::gtk
