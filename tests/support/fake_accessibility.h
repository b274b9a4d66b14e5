// A desktop of chat-app windows loaded from a JSON fixture: processes, top-level windows in
// z-order, each window's element tree with its properties, patterns and values, what Invoke and
// the keys do, properties that cannot be read, changes at set times on the clock, a clipboard with
// its change counter, and a log of every action. It also counts element visits and property reads.
//
// Fixture form (every key but "windows" optional):
//   {"processes": [{"id": 7, "image": "C:\\...\\claude.exe"}],
//    "windows": [{"id": "claude", "handle": 101, "process": 7, "title": "Claude",
//                 "visible": true, "elementFails": false, "element": ELEMENT}, ...],  front first
//    "foreground": "claude", "focus": "box", "foregroundLocked": false, "startFails": false,
//    "startThrows": false (the client's start ends the command abnormally),
//    "clipboard": {"text": "old", "sequence": 1, "opens": true},
//    "changes": [{"afterMs": 500, "element": "send", "set": {PROPERTIES}},
//                {"afterMs": 300, "foreground": "editor"}, {"afterMs": 100, "clipboard": "x"}]}
//   ELEMENT: {"id", "name", "className", "controlType" (a number or Button, Edit, Text, Group,
//             Window, Pane, Document, Custom), "controlElement", "enabled", "offscreen",
//             "rect": [left, top, right, bottom], "unreadable": ["name", "className",
//             "controlType", "controlElement", "enabled", "offscreen", "rect", "handle",
//             "firstChild", "nextSibling" (the walk's step from this element fails)],
//             "value": {"text", "onSet": "store" | "normalize" | "half" | "ignore" | "fail",
//                       "delayMs", "unreadable"},
//             "invoke": false | {"fails", "clipboard", "clipboardAfterMs", "set": {PROPERTIES}},
//             "focusTo": "id", "focusFails": false, "children": [ELEMENT, ...]}
//   Buttons offer Invoke unless "invoke" is false; other elements only with an "invoke" object.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/json.h"
#include "common/result.h"
#include "platform/accessibility.h"
#include "platform/desktop.h"
#include "platform/process_queries.h"

namespace qm::test {

class FakeAccessibility final : public Accessibility,
                                public ClipboardText,
                                public WindowQueries,
                                public ProcessQueries {
 public:
  // Fixtures deeper than this are refused.
  static constexpr int kMaxFixtureDepth = 400;

  static Result<std::unique_ptr<FakeAccessibility>> parse(std::string_view text, Clock& clock);
  static Result<std::unique_ptr<FakeAccessibility>> load(const std::filesystem::path& file,
                                                         Clock& clock);
  static Result<std::unique_ptr<FakeAccessibility>> from_json(const Json& fixture, Clock& clock);
  ~FakeAccessibility() override;

  // --- what happened ---------------------------------------------------------------------------
  std::vector<std::string> actions() const;
  // The value of an element's Value pattern ("" when it has none).
  std::string value_of(const std::string& id) const;
  std::string focused_id() const;
  std::string foreground_id() const;
  std::size_t element_visits() const { return visits_; }
  std::size_t property_reads() const { return reads_; }
  // How often one property of the element was read.
  std::size_t reads_of(const std::string& id, const std::string& property) const;
  // The most reads of one property of one element.
  std::size_t most_reads_of_one_property() const;
  void reset_counters();

  // --- changing it from a test -----------------------------------------------------------------
  void set_foreground(const std::string& window_id);
  void set_focus(const std::string& element_id);
  // While locked, focusing an element does not bring its window to the front.
  void lock_foreground(bool locked);

  // --- Accessibility, ClipboardText ------------------------------------------------------------
  Result<std::unique_ptr<AccessibilityClient>> start_client() override;
  std::uint32_t sequence_number() override;
  Read read_text() override;

  // --- WindowQueries, ProcessQueries -----------------------------------------------------------
  WindowHandle foreground_window() override;
  ProcessId window_process_id(WindowHandle window) override;
  std::u16string class_name(WindowHandle window) override;
  std::u16string title(WindowHandle window) override;
  bool is_window(WindowHandle window) override;
  bool is_visible(WindowHandle window) override;
  bool is_minimized(WindowHandle) override { return false; }
  bool is_child(WindowHandle, WindowHandle) override { return false; }
  WindowHandle thread_focus(WindowHandle) override { return 0; }
  bool is_cloaked(WindowHandle) override { return false; }
  bool has_passive_style(WindowHandle) override { return false; }
  WindowHandle top_window() override;
  WindowHandle window_below(WindowHandle window) override;
  ProcessId current_process_id() override { return 1; }
  std::optional<std::string> image_path(ProcessId process) override;
  Elevation elevation(ProcessId) override { return Elevation::NotElevated; }

  struct Node;
  struct Window;
  class FakeElement;
  class FakeClient;
  class FakeValue;
  class FakeInvoke;

 private:
  explicit FakeAccessibility(Clock& clock);
  Status build(const Json& fixture);
  Status build_node(const Json& spec, Node* parent, WindowHandle handle, int depth);

  // Callers hold mutex_.
  void run_due();
  void apply(const Json& properties, Node& node);
  Node* find_node(const std::string& id) const;
  const Window* find_window(WindowHandle handle) const;
  const Window* window_of(const Node* node) const;
  void count_read(const Node* node, std::string_view property);
  void log(std::string line) { actions_.push_back(std::move(line)); }
  std::vector<Node*> control_children(Node* node) const;
  Node* control_parent(Node* node) const;

  Clock& clock_;
  Clock::Monotonic loaded_at_;
  mutable std::recursive_mutex mutex_;
  std::unique_ptr<Node> root_;
  std::vector<Window> windows_;  // front first
  std::map<ProcessId, std::string> processes_;
  std::map<std::string, Node*> by_id_;
  std::multimap<Clock::Monotonic, std::function<void()>> scheduled_;
  WindowHandle foreground_ = 0;
  Node* focus_ = nullptr;
  Node* selected_ = nullptr;
  bool foreground_locked_ = false;
  bool start_fails_ = false;
  bool start_throws_ = false;
  std::optional<std::string> clipboard_;
  std::uint32_t sequence_ = 1;
  bool clipboard_opens_ = true;
  std::vector<std::string> actions_;
  std::size_t visits_ = 0;
  std::size_t reads_ = 0;
  std::map<std::pair<const Node*, std::string>, std::size_t> reads_by_property_;
};

// The fixture file under tests/fixtures/chat, and its JSON.
std::filesystem::path chat_fixture(const std::string& name);
Json chat_fixture_json(const std::string& name);

}  // namespace qm::test
