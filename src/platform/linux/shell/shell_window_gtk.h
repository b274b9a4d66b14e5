// One window of the shell: a GTK window holding a WebKit web view that shows an embedded page.
// Lives on the main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "page_host/shell_core.h"
#include "platform/linux/shell/gobject_ref.h"
#include "platform/shell.h"

namespace qm::gtk {

class ShellWindow;

// What a window tells its shell.
class ShellWindowEvents {
 public:
  virtual ~ShellWindowEvents() = default;
  // A message from the page of this window; only pages served from the page scheme get here.
  virtual void on_page_message(ShellWindow& window, std::string_view text) = 0;
  virtual void on_window_moved(ShellWindow& window, PixelPoint position) = 0;
  // The window is gone; the object stays usable (every operation fails) until the shell drops it.
  virtual void on_window_destroyed(ShellWindow& window) = 0;
  // The web process that ran the window's page ended; the page may be loaded again.
  virtual void on_page_process_ended(ShellWindow& window, std::string_view cause) = 0;
  // The page of this window asks for a system-wide hotkey operation; answered exactly once.
  virtual void on_hotkey_op(ShellWindow& window, HotkeyOp op, const std::string& hotkey,
                            const ReplyCallback& answer) = 0;
};

// The policy of the HTML served to `view`, when it is the view of a window of the shell.
std::optional<std::string> html_policy_of(WebKitWebView* view);

class ShellWindow final : public HostWindow {
 public:
  // Creates the window from its definition and starts loading its page. `base_policy` is the
  // page's policy before the hash of this window's start-up script is added.
  ShellWindow(std::uint64_t id, const WindowDefinition& definition, WebKitWebContext* context,
              std::string_view base_policy, ShellWindowEvents& events);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  std::uint64_t id() const { return id_; }
  bool alive() const { return static_cast<bool>(window_); }

  // HostWindow
  const std::string& label() const override { return label_; }
  std::uint64_t page_generation() const override { return page_generation_; }
  void deliver(std::string_view message_text) override;
  // Closes the window now; the shell hears of it through on_window_destroyed.
  void close() override;
  void reload_page() override;
  Result<WindowHandle> native_handle() override;

  // ShellOpTarget
  Status act(WindowAction action) override;
  Status set_switch(WindowSwitch which, bool on) override;
  Status set_outer_position(PixelPoint position) override;
  Status set_inner_size(PixelSize size) override;
  Status set_shape(const std::vector<Rect>& boxes) override;
  double scale_factor() override;
  Rect inner_rect() override;
  Rect outer_rect() override;
  PixelPoint cursor_position() override;
  bool flag(WindowFlag which) override;
  std::string title() override;
  std::optional<Monitor> current_monitor() override;
  std::optional<Monitor> primary_monitor() override;
  std::vector<Monitor> available_monitors() override;
  void clipboard_read_text(ReplyCallback answer) override;
  Status clipboard_write_text(const std::string& text) override;
  void hotkey(HotkeyOp op, const std::string& hotkey, ReplyCallback answer) override;

 private:
  static void on_script_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                                gpointer self);
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_web_process_terminated(WebKitWebView* view,
                                            WebKitWebProcessTerminationReason reason,
                                            gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);

  void pin_size(PixelSize logical);
  Status missing() const;
  int scale() const;

  const std::uint64_t id_;
  const std::string label_;
  const std::string page_url_;
  ShellWindowEvents& events_;
  GObjectRef<GtkWidget> window_;  // empty once the window is destroyed
  GObjectRef<WebKitWebView> view_;
  GObjectRef<WebKitUserContentManager> content_;
  std::unique_ptr<GdkEvent, void (*)(GdkEvent*)> last_press_{nullptr, gdk_event_free};
  std::uint64_t page_generation_ = 0;
  bool reloading_ = false;  // the page is being loaded again after its process ended
  bool always_on_top_ = false;
  bool shadow_ = true;
  PixelPoint last_position_;  // where the page last heard the window was
};

}  // namespace qm::gtk
