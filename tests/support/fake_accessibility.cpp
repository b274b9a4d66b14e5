/*
 * Simulates a desktop of windows in memory, so that accessibility, clipboard, window and process
 * queries can be answered without a real screen. Loading turns a JSON fixture into a tree of
 * nodes, a front-first window list and a queue of changes ordered by time. The client then hands
 * out elements and patterns that are thin views on one node, and they must not outlive the desk.
 * Calls that follow the clock take `mutex_`, let `run_due` apply what has come due, and then read
 * or change the shared state. Actions are logged and reads counted along the way, for tests to
 * inspect afterwards.
 */
#include "support/fake_accessibility.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "common/json.h"
#include "common/utf8.h"

namespace qm::test {

// One element of the tree. A parent owns its children through unique_ptr and no node is removed
// after loading, so the raw pointers kept in `by_id_`, `focus_`, the windows and the scheduled
// changes stay valid as long as the desk lives.
struct FakeAccessibility::Node {
  std::string id;
  std::string name;
  std::string class_name;
  int control_type = 50033;  // Pane
  bool control = true;
  bool enabled = true;
  bool offscreen = false;
  ElementRect rect{};
  WindowHandle handle = 0;
  // Names of properties and walk steps that fail. They are compared with the exact strings passed
  // to `FakeElement::read`, and with "firstChild" and "nextSibling" in the client.
  std::set<std::string> unreadable;
  // Value pattern.
  bool has_value = false;
  std::string value;
  // "fail", "ignore", "half" and "normalize" are special in `set_value`; any other word stores the
  // text as given.
  std::string on_set = "store";
  long long value_delay_ms = 0;
  // Separate from `unreadable`: this one makes the Value pattern's read fail, while the element's
  // own properties stay readable.
  bool value_unreadable = false;
  // Invoke pattern.
  bool has_invoke = false;
  // What Invoke does. The empty object stands for an Invoke that succeeds and leaves nothing
  // behind but its log line.
  Json invoke = Json::object();
  // Id of the element that receives the focus in place of this one; empty means this one keeps it.
  std::string focus_to;
  bool focus_fails = false;
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;
};

// A top-level window. `element` points at a direct child of `root_`, which owns it, and is null
// when the fixture gives the window no element.
struct FakeAccessibility::Window {
  std::string id;
  WindowHandle handle = 0;
  ProcessId process = 0;
  std::string title;
  bool visible = true;
  bool element_fails = false;
  Node* element = nullptr;
};

namespace {

// Numbers pass through unchecked, so a fixture can use a type the table does not list. An unknown
// word gives nullopt, which `apply` stores as 0.
std::optional<int> control_type_of(const Json& value) {
  if (value.is_number_integer()) return value.get<int>();
  if (!value.is_string()) return std::nullopt;
  static const std::map<std::string, int> kTypes = {
      {"Button", 50000}, {"Edit", 50004},    {"Text", 50020},     {"Group", 50026},
      {"Window", 50032}, {"Pane", 50033},    {"Document", 50030}, {"Custom", 50025},
      {"List", 50008},   {"ListItem", 50007}};
  const auto found = kTypes.find(value.get<std::string>());
  if (found == kTypes.end()) return std::nullopt;
  return found->second;
}

std::string crlf_to_lf(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only when an LF follows: "a\r\nb\r" becomes "a\nb\r", with the last CR kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string key_name(EditKey key) {
  switch (key) {
    case EditKey::SelectAll:
      return "ctrl+a";
    case EditKey::Backspace:
      return "backspace";
    case EditKey::Enter:
      return "enter";
  }
  return "?";
}

}  // namespace

// --- elements, patterns and the client ---------------------------------------------------------

class FakeAccessibility::FakeValue final : public ValuePattern {
 public:
  // Holds references and no copy of the value, so two pattern objects for the same node see each
  // other's writes.
  FakeValue(FakeAccessibility& desk, Node& node) : desk_(desk), node_(node) {}
  std::optional<std::string> value() override {
    std::lock_guard lock(desk_.mutex_);
    desk_.run_due();
    // Counted before the unreadable check, so a failed read counts as a read too.
    desk_.count_read(&node_, "value");
    if (node_.value_unreadable) return std::nullopt;
    return node_.value;
  }
  bool set_value(std::string_view text) override {
    std::lock_guard lock(desk_.mutex_);
    desk_.run_due();
    // Logged before the outcome is decided, so attempts that fail or are ignored also show up in
    // `actions()`.
    desk_.log("set_value " + node_.id + " '" + std::string(text) + "'");
    std::string stored;
    if (node_.on_set == "fail") return false;
    // Reports success while the old value stays, so a caller can notice only by reading the value
    // back.
    if (node_.on_set == "ignore") return true;
    if (node_.on_set == "half") {
      // Half is counted in bytes, rounded down: "hello" has 5 bytes and is stored as "he".
      stored = std::string(text.substr(0, text.size() / 2));
    } else if (node_.on_set == "normalize") {
      // With "a\r\nb" the stored value is "  a\nb\n": two spaces in front, LF line ends and one
      // more LF at the end.
      stored = "  " + crlf_to_lf(text) + "\n";
    } else {
      stored = std::string(text);
    }
    // With a delay the call still answers true at once, and the old value is read until the clock
    // reaches the due time. The text is captured by value because the caller's view may be gone by
    // then.
    if (node_.value_delay_ms > 0) {
      Node* node = &node_;
      desk_.scheduled_.emplace(desk_.clock_.now() + std::chrono::milliseconds(node_.value_delay_ms),
                               [node, stored] { node->value = stored; });
    } else {
      node_.value = stored;
    }
    return true;
  }

 private:
  FakeAccessibility& desk_;
  Node& node_;
};

class FakeAccessibility::FakeInvoke final : public InvokePattern {
 public:
  FakeInvoke(FakeAccessibility& desk, Node& node) : desk_(desk), node_(node) {}
  bool invoke() override {
    std::lock_guard lock(desk_.mutex_);
    desk_.run_due();
    desk_.log("invoke " + node_.id);
    const Json& spec = node_.invoke;
    // A failing Invoke stops here, so neither its clipboard write nor its "set" takes place.
    if (spec.value("fails", false)) return false;
    if (spec.contains("clipboard")) {
      // null: something that is not text.
      const std::optional<std::string> text =
          spec["clipboard"].is_null() ? std::nullopt
                                      : std::optional(spec["clipboard"].get<std::string>());
      const long long after = spec.value("clipboardAfterMs", 0LL);
      FakeAccessibility* desk = &desk_;
      // Captures the text by value and the desk by pointer, since it may run long after this
      // pattern object is gone. The sequence number rises even for a null text, so a watcher sees
      // a change and then finds no text.
      auto write = [desk, text] {
        desk->clipboard_ = text;
        ++desk->sequence_;
      };
      if (after > 0) {
        desk_.scheduled_.emplace(desk_.clock_.now() + std::chrono::milliseconds(after), write);
      } else {
        write();
      }
    }
    // Applied to the invoked element itself, and at once, even when the clipboard write is
    // delayed. With "clipboardAfterMs": 200, the new properties show 200 ms before the new text.
    if (spec.contains("set")) desk_.apply(spec["set"], node_);
    return true;
  }

 private:
  FakeAccessibility& desk_;
  Node& node_;
};

class FakeAccessibility::FakeElement final : public Element {
 public:
  FakeElement(FakeAccessibility& desk, Node& node) : desk_(desk), node_(node) {}
  Node& node() const { return node_; }

  // The property getters differ only in the name given to `read`. That name is both the key for
  // `reads_of` and the word a fixture lists under "unreadable", so changing it here breaks both.
  std::optional<std::string> name() override {
    return read<std::string>("name", [](Node& n) { return n.name; });
  }
  std::optional<std::string> class_name() override {
    return read<std::string>("className", [](Node& n) { return n.class_name; });
  }
  std::optional<int> control_type() override {
    return read<int>("controlType", [](Node& n) { return n.control_type; });
  }
  std::optional<bool> is_control_element() override {
    return read<bool>("controlElement", [](Node& n) { return n.control; });
  }
  std::optional<bool> is_enabled() override {
    return read<bool>("enabled", [](Node& n) { return n.enabled; });
  }
  std::optional<bool> is_offscreen() override {
    return read<bool>("offscreen", [](Node& n) { return n.offscreen; });
  }
  std::optional<ElementRect> bounding_rectangle() override {
    return read<ElementRect>("rect", [](Node& n) { return n.rect; });
  }
  std::optional<WindowHandle> native_window_handle() override {
    return read<WindowHandle>("handle", [](Node& n) { return n.handle; });
  }

  bool set_focus() override {
    std::lock_guard lock(desk_.mutex_);
    desk_.run_due();
    desk_.log("focus " + node_.id);
    if (node_.focus_fails) return false;
    // An unknown "focusTo" id gives null, which leaves nothing focused although the call still
    // answers true.
    Node* target = node_.focus_to.empty() ? &node_ : desk_.find_node(node_.focus_to);
    desk_.focus_ = target;
    if (!desk_.foreground_locked_) {
      // The window brought forward is that of the element asked for, even if "focusTo" sent the
      // focus elsewhere. An element outside every window, such as the desktop, leaves the
      // foreground as it was.
      if (const Window* window = desk_.window_of(&node_)) desk_.foreground_ = window->handle;
    }
    return true;
  }
  std::unique_ptr<ValuePattern> value_pattern() override {
    std::lock_guard lock(desk_.mutex_);
    if (!node_.has_value) return nullptr;
    return std::make_unique<FakeValue>(desk_, node_);
  }
  std::unique_ptr<InvokePattern> invoke_pattern() override {
    std::lock_guard lock(desk_.mutex_);
    if (!node_.has_invoke) return nullptr;
    return std::make_unique<FakeInvoke>(desk_, node_);
  }
  bool same_as(Element& other) override {
    // Compares nodes and not element objects, because `wrap` makes a new object each time the same
    // node is handed out.
    const auto* fake = dynamic_cast<FakeElement*>(&other);
    return fake != nullptr && &fake->node_ == &node_;
  }

 private:
  // The common path of the property getters: bring the desk up to the clock, count the read, then
  // answer nullopt if the property is listed as unreadable. Counting comes first so that failed
  // reads are included.
  template <class T, class Get>
  std::optional<T> read(std::string_view property, Get get) {
    std::lock_guard lock(desk_.mutex_);
    desk_.run_due();
    desk_.count_read(&node_, property);
    if (node_.unreadable.count(std::string(property))) return std::nullopt;
    return get(node_);
  }

  FakeAccessibility& desk_;
  Node& node_;
};

class FakeAccessibility::FakeClient final : public AccessibilityClient {
 public:
  explicit FakeClient(FakeAccessibility& desk) : desk_(desk) {}

  ElementRef root() override { return wrap(desk_.root_.get()); }
  ElementRef element_from_handle(WindowHandle window) override {
    std::lock_guard lock(desk_.mutex_);
    const Window* found = desk_.find_window(window);
    // Null covers an unknown handle, a window whose element is set to fail and a window without
    // one. None of these counts as a visit, as `wrap` is not reached.
    if (found == nullptr || found->element_fails || found->element == nullptr) return nullptr;
    return wrap(found->element);
  }
  ElementRef focused_element() override {
    std::lock_guard lock(desk_.mutex_);
    desk_.run_due();
    return desk_.focus_ ? wrap(desk_.focus_) : nullptr;
  }
  Result<ElementRef> first_child(Element& element, TreeView view) override {
    std::lock_guard lock(desk_.mutex_);
    desk_.run_due();
    Node& node = node_of(element);
    // An error means the step could not be taken, while a null element in a successful result
    // means there are no children. A tree walk can therefore tell a broken tree from its end.
    if (node.unreadable.count("firstChild")) return fail("the first child cannot be read");
    if (view == TreeView::Raw) {
      return node.children.empty() ? nullptr : wrap(node.children.front().get());
    }
    const auto children = desk_.control_children(&node);
    return children.empty() ? nullptr : wrap(children.front());
  }
  Result<ElementRef> next_sibling(Element& element, TreeView view) override {
    std::lock_guard lock(desk_.mutex_);
    desk_.run_due();
    Node& node = node_of(element);
    if (node.unreadable.count("nextSibling")) return fail("the next sibling cannot be read");
    // In the control view the siblings are those under the nearest control ancestor, so the next
    // one may sit under a different raw parent.
    Node* parent = view == TreeView::Raw ? node.parent : desk_.control_parent(&node);
    if (parent == nullptr) return ElementRef();
    std::vector<Node*> siblings;
    if (view == TreeView::Raw) {
      for (const auto& child : parent->children) siblings.push_back(child.get());
    } else {
      siblings = desk_.control_children(parent);
    }
    const auto at = std::find(siblings.begin(), siblings.end(), &node);
    // Ends the walk at the last sibling. An element that is not in the list, such as a non-control
    // element asked about in the control view, gets the same empty answer.
    if (at == siblings.end() || std::next(at) == siblings.end()) return ElementRef();
    return wrap(*std::next(at));
  }
  ElementRef parent(Element& element, TreeView view) override {
    std::lock_guard lock(desk_.mutex_);
    Node& node = node_of(element);
    Node* parent = view == TreeView::Raw ? node.parent : desk_.control_parent(&node);
    return parent ? wrap(parent) : nullptr;
  }
  bool press(EditKey key) override {
    std::lock_guard lock(desk_.mutex_);
    desk_.run_due();
    Node* focus = desk_.focus_;
    const Window* window = desk_.find_window(desk_.foreground_);
    // The focused element and the foreground window are logged independently, as in "key enter in
    // box of claude", so a test can see keys sent while another window is in front.
    desk_.log("key " + key_name(key) + " in " + (focus ? focus->id : std::string("nothing")) +
              " of " + (window ? window->id : std::string("no window")));
    // A box takes the keys of its own focused part.
    Node* box = focus;
    while (box != nullptr && !box->has_value) box = box->parent;
    // The selection is remembered as a box, or as null when no ancestor of the focus holds a
    // value.
    if (key == EditKey::SelectAll) desk_.selected_ = box;
    // Clears the box only if Select All was pressed in that same box before; after the focus moves
    // to another box, Backspace changes nothing. Enter is logged and has no other effect.
    if (key == EditKey::Backspace && box != nullptr && desk_.selected_ == box) box->value.clear();
    return true;
  }

 private:
  ElementRef wrap(Node* node) {
    // Each element handed out counts as a visit, so reaching the same node twice adds two.
    ++desk_.visits_;
    return std::make_shared<FakeElement>(desk_, *node);
  }
  static Node& node_of(Element& element) { return dynamic_cast<FakeElement&>(element).node(); }

  FakeAccessibility& desk_;
};

// --- loading ------------------------------------------------------------------------------------

FakeAccessibility::FakeAccessibility(Clock& clock) : clock_(clock), loaded_at_(clock.now()) {}
// Defined here because the header only declares `Node` and `Window`, and destroying the tree and
// the window list needs the complete types.
FakeAccessibility::~FakeAccessibility() = default;

Result<std::unique_ptr<FakeAccessibility>> FakeAccessibility::parse(std::string_view text,
                                                                    Clock& clock) {
  // Checked on the text before the parser sees it, as for every JSON from outside.
  if (!json_nesting_within(text, kMaxFixtureDepth)) return fail("the fixture is nested too deeply");
  // The last argument turns exceptions off, so bad text comes back as a discarded value, tested
  // below.
  Json fixture = Json::parse(text.begin(), text.end(), nullptr, false);
  if (fixture.is_discarded()) return fail("the fixture is not JSON");
  return from_json(fixture, clock);
}

Result<std::unique_ptr<FakeAccessibility>> FakeAccessibility::load(
    const std::filesystem::path& file, Clock& clock) {
  // Binary mode keeps line ends as they are in the file.
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot open " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str(), clock);
}

Result<std::unique_ptr<FakeAccessibility>> FakeAccessibility::from_json(const Json& fixture,
                                                                        Clock& clock) {
  std::unique_ptr<FakeAccessibility> desk(new FakeAccessibility(clock));
  // The JSON library throws when a required key is missing or a value has the wrong type. Catching
  // that here turns it into an ordinary error, and the half-built desk is destroyed on return.
  try {
    if (auto built = desk->build(fixture); !built) return built.error();
  } catch (const Json::exception& e) {
    return fail(std::string("a fixture value has the wrong type: ") + e.what());
  }
  return desk;
}

// Fills the desk in an order that matters: windows and elements come first, because the
// foreground, the focus and the changes are looked up by id among them.
Status FakeAccessibility::build(const Json& fixture) {
  if (!fixture.is_object()) return fail("the fixture is not an object");
  root_ = std::make_unique<Node>();
  root_->id = "desktop";
  root_->name = "Desktop";
  for (const auto& process : fixture.value("processes", Json::array())) {
    processes_[process.at("id").get<ProcessId>()] = process.at("image").get<std::string>();
  }
  WindowHandle next_handle = 0x1000;
  for (const auto& spec : fixture.value("windows", Json::array())) {
    Window window;
    window.id = spec.at("id").get<std::string>();
    // `next_handle` advances for every window, even one that names its own handle. With three
    // windows where the second has 101, the handles are 0x1000, 101 and 0x1002.
    window.handle = spec.value("handle", next_handle++);
    window.process = spec.value("process", ProcessId{0});
    window.title = spec.value("title", std::string());
    window.visible = spec.value("visible", true);
    window.element_fails = spec.value("elementFails", false);
    if (spec.contains("element")) {
      if (auto built = build_node(spec["element"], root_.get(), window.handle, 1); !built)
        return built;
      window.element = root_->children.back().get();
      // An element without an id takes its window's id, so tests can name it.
      if (window.element->id.empty()) window.element->id = window.id;
      // Registered again after its subtree was built, so the window's element wins over a
      // descendant that has the same id.
      by_id_[window.element->id] = window.element;
    }
    windows_.push_back(window);
  }
  foreground_locked_ = fixture.value("foregroundLocked", false);
  start_fails_ = fixture.value("startFails", false);
  start_throws_ = fixture.value("startThrows", false);
  // An unknown window id leaves no foreground window and an unknown focus id leaves no focus;
  // neither fails the load.
  if (fixture.contains("foreground")) set_foreground(fixture["foreground"].get<std::string>());
  if (fixture.contains("focus")) set_focus(fixture["focus"].get<std::string>());
  if (fixture.contains("clipboard")) {
    const Json& clip = fixture["clipboard"];
    if (clip.contains("text") && !clip["text"].is_null())
      clipboard_ = clip["text"].get<std::string>();
    sequence_ = clip.value("sequence", 1u);
    clipboard_opens_ = clip.value("opens", true);
  }
  for (const auto& change : fixture.value("changes", Json::array())) {
    // Times count from loading and not from the previous change: entries with 100 and 300 come due
    // 100 ms and 300 ms after the load.
    const auto when = loaded_at_ + std::chrono::milliseconds(change.at("afterMs").get<long long>());
    if (change.contains("element")) {
      Node* node = find_node(change["element"].get<std::string>());
      // An element is looked up now, so a misspelled id fails the load and not some later call.
      if (node == nullptr) return fail("a change names an unknown element");
      // Copied, because the closure runs after the fixture may have been destroyed.
      const Json properties = change.at("set");
      scheduled_.emplace(when, [this, node, properties] { apply(properties, *node); });
    } else if (change.contains("foreground")) {
      const std::string id = change["foreground"].get<std::string>();
      scheduled_.emplace(when, [this, id] { set_foreground(id); });
    } else if (change.contains("clipboard")) {
      const std::string text = change["clipboard"].get<std::string>();
      scheduled_.emplace(when, [this, text] {
        clipboard_ = text;
        ++sequence_;
      });
    }
  }
  return {};
}

Status FakeAccessibility::build_node(const Json& spec, Node* parent, WindowHandle handle,
                                     int depth) {
  if (!spec.is_object()) return fail("an element is not an object");
  auto node = std::make_unique<Node>();
  node->parent = parent;
  node->id = spec.value("id", std::string());
  // Only the window's own element carries the window handle by default; deeper ones keep 0 unless
  // the fixture gives them a "handle".
  if (depth == 1) node->handle = handle;
  if (spec.contains("handle")) node->handle = spec["handle"].get<WindowHandle>();
  apply(spec, *node);
  // Taken before the move below empties `node`; the parent owns the node from then on.
  Node* raw = node.get();
  parent->children.push_back(std::move(node));
  if (!raw->id.empty()) by_id_[raw->id] = raw;
  for (const auto& child : spec.value("children", Json::array())) {
    if (auto built = build_node(child, raw, handle, depth + 1); !built) return built;
  }
  return {};
}

// Sets just the properties present in `p` and leaves the others alone, so loading, scheduled
// changes and an Invoke's "set" share it. Ids, handles and children are not handled here.
void FakeAccessibility::apply(const Json& p, Node& node) {
  if (p.contains("name")) node.name = p["name"].get<std::string>();
  if (p.contains("className")) node.class_name = p["className"].get<std::string>();
  if (p.contains("controlType")) node.control_type = control_type_of(p["controlType"]).value_or(0);
  if (p.contains("controlElement")) node.control = p["controlElement"].get<bool>();
  if (p.contains("enabled")) node.enabled = p["enabled"].get<bool>();
  if (p.contains("offscreen")) node.offscreen = p["offscreen"].get<bool>();
  if (p.contains("rect")) {
    const auto r = p["rect"].get<std::vector<std::int32_t>>();
    // A list that does not have exactly four numbers is ignored and the former rectangle stays.
    if (r.size() == 4) node.rect = {r[0], r[1], r[2], r[3]};
  }
  if (p.contains("unreadable")) {
    // The new list replaces the old one, so an empty list makes everything in it readable again.
    node.unreadable.clear();
    for (const auto& name : p["unreadable"]) node.unreadable.insert(name.get<std::string>());
  }
  if (p.contains("value")) {
    const Json& value = p["value"];
    node.has_value = true;
    if (value.is_string()) {
      node.value = value.get<std::string>();
    } else {
      // The object form keeps what it does not mention: {"delayMs": 200} changes the delay, and
      // the text and "onSet" stay.
      node.value = value.value("text", node.value);
      node.on_set = value.value("onSet", node.on_set);
      node.value_delay_ms = value.value("delayMs", node.value_delay_ms);
      node.value_unreadable = value.value("unreadable", node.value_unreadable);
    }
  }
  // Comes after the control type is set, so that a fixture button gets Invoke without asking for
  // it, and before "invoke" is read, which can still take it away.
  node.has_invoke = node.has_invoke || node.control_type == kButtonControl;
  if (p.contains("invoke")) {
    node.has_invoke = !p["invoke"].is_boolean() || p["invoke"].get<bool>();
    if (p["invoke"].is_object()) node.invoke = p["invoke"];
  }
  if (p.contains("focusTo")) node.focus_to = p["focusTo"].get<std::string>();
  if (p.contains("focusFails")) node.focus_fails = p["focusFails"].get<bool>();
}

// --- queries ------------------------------------------------------------------------------------

void FakeAccessibility::run_due() {
  // Runs changes from the earliest on, including those due exactly now; changes with equal times
  // run in the order they were added. Nothing runs between calls, so a change takes effect at the
  // first call that gets here after its time.
  while (!scheduled_.empty() && scheduled_.begin()->first <= clock_.now()) {
    auto action = std::move(scheduled_.begin()->second);
    // Removed before it runs, so the queue is already consistent if the action touches it. An
    // action may lock `mutex_` again, as `set_foreground` does, which is why the mutex is
    // recursive.
    scheduled_.erase(scheduled_.begin());
    action();
  }
}

FakeAccessibility::Node* FakeAccessibility::find_node(const std::string& id) const {
  const auto found = by_id_.find(id);
  return found == by_id_.end() ? nullptr : found->second;
}

const FakeAccessibility::Window* FakeAccessibility::find_window(WindowHandle handle) const {
  for (const auto& window : windows_) {
    // Handle 0 matches no window, even if a fixture uses it, because `foreground_` holds 0 for "no
    // window".
    if (window.handle == handle && handle != 0) return &window;
  }
  return nullptr;
}

const FakeAccessibility::Window* FakeAccessibility::window_of(const Node* node) const {
  while (node != nullptr && node->parent != root_.get()) node = node->parent;
  // The climb above ends at a direct child of the desktop, the level where window elements sit.
  // For the desktop itself it runs off the top and the answer is null.
  for (const auto& window : windows_) {
    if (node != nullptr && window.element == node) return &window;
  }
  return nullptr;
}

void FakeAccessibility::count_read(const Node* node, std::string_view property) {
  ++reads_;
  ++reads_by_property_[{node, std::string(property)}];
}

// Leaves out non-control elements and puts their control descendants in their place, in tree
// order. If a non-control group holds A and B and is followed by C, the result is A, B, C.
std::vector<FakeAccessibility::Node*> FakeAccessibility::control_children(Node* node) const {
  std::vector<Node*> out;
  for (const auto& child : node->children) {
    if (child->control) {
      out.push_back(child.get());
    } else {
      const auto below = control_children(child.get());
      out.insert(out.end(), below.begin(), below.end());
    }
  }
  return out;
}

FakeAccessibility::Node* FakeAccessibility::control_parent(Node* node) const {
  Node* parent = node->parent;
  while (parent != nullptr && parent != root_.get() && !parent->control) parent = parent->parent;
  // The desktop ends the climb whether or not it is a control element; null comes back only for
  // the desktop itself.
  return parent;
}

std::vector<std::string> FakeAccessibility::actions() const {
  std::lock_guard lock(mutex_);
  return actions_;
}

// Does not run due changes, so after the clock moves it shows the old value until a call that
// does, such as a property read. `focused_id` and `foreground_id` behave the same way.
std::string FakeAccessibility::value_of(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const Node* node = find_node(id);
  return node ? node->value : std::string();
}

std::string FakeAccessibility::focused_id() const {
  std::lock_guard lock(mutex_);
  return focus_ ? focus_->id : std::string();
}

std::string FakeAccessibility::foreground_id() const {
  std::lock_guard lock(mutex_);
  const Window* window = find_window(foreground_);
  return window ? window->id : std::string();
}

std::size_t FakeAccessibility::reads_of(const std::string& id, const std::string& property) const {
  std::lock_guard lock(mutex_);
  // An unknown id looks up a null node, which has no counts, so the answer is 0.
  const auto found = reads_by_property_.find({find_node(id), property});
  return found == reads_by_property_.end() ? 0 : found->second;
}

std::size_t FakeAccessibility::most_reads_of_one_property() const {
  std::size_t most = 0;
  for (const auto& [key, count] : reads_by_property_) most = std::max(most, count);
  return most;
}

// Clears the counts and keeps the action log.
void FakeAccessibility::reset_counters() {
  std::lock_guard lock(mutex_);
  visits_ = 0;
  reads_ = 0;
  reads_by_property_.clear();
}

void FakeAccessibility::set_foreground(const std::string& window_id) {
  std::lock_guard lock(mutex_);
  // Cleared first, so an unknown id leaves no window in front. The foreground lock is not
  // consulted, and the z-order that `top_window` reports does not change.
  foreground_ = 0;
  for (const auto& window : windows_) {
    if (window.id == window_id) foreground_ = window.handle;
  }
}

void FakeAccessibility::set_focus(const std::string& element_id) {
  std::lock_guard lock(mutex_);
  focus_ = find_node(element_id);
}

void FakeAccessibility::lock_foreground(bool locked) {
  std::lock_guard lock(mutex_);
  foreground_locked_ = locked;
}

Result<std::unique_ptr<AccessibilityClient>> FakeAccessibility::start_client() {
  // Thrown as a plain exception and not returned as an error, so that a test can cover a start
  // that ends abnormally. It takes precedence over `start_fails_`.
  if (start_throws_) throw std::runtime_error("the accessibility server stopped");
  if (start_fails_) return fail("CoCreateInstance failed");
  return std::unique_ptr<AccessibilityClient>(std::make_unique<FakeClient>(*this));
}

std::uint32_t FakeAccessibility::sequence_number() {
  std::lock_guard lock(mutex_);
  run_due();
  return sequence_;
}

ClipboardText::Read FakeAccessibility::read_text() {
  std::lock_guard lock(mutex_);
  run_due();
  // Tested before the content, so a clipboard that cannot be opened says so even when it holds
  // text.
  if (!clipboard_opens_) return {Outcome::NotOpened, ""};
  if (!clipboard_) return {Outcome::NoText, ""};
  return {Outcome::Text, *clipboard_};
}

WindowHandle FakeAccessibility::foreground_window() {
  std::lock_guard lock(mutex_);
  run_due();
  return foreground_;
}

ProcessId FakeAccessibility::window_process_id(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const Window* found = find_window(window);
  return found ? found->process : 0;
}

std::u16string FakeAccessibility::class_name(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const Window* found = find_window(window);
  // The class name belongs to the window's element, so a window without one gives an empty name,
  // just like an unknown handle.
  return found && found->element ? utf8::to_utf16(found->element->class_name) : std::u16string();
}

std::u16string FakeAccessibility::title(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const Window* found = find_window(window);
  return found ? utf8::to_utf16(found->title) : std::u16string();
}

bool FakeAccessibility::is_window(WindowHandle window) {
  std::lock_guard lock(mutex_);
  return find_window(window) != nullptr;
}

bool FakeAccessibility::is_visible(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const Window* found = find_window(window);
  return found != nullptr && found->visible;
}

WindowHandle FakeAccessibility::top_window() {
  std::lock_guard lock(mutex_);
  return windows_.empty() ? 0 : windows_.front().handle;
}

WindowHandle FakeAccessibility::window_below(WindowHandle window) {
  std::lock_guard lock(mutex_);
  // Windows are stored front first, so the one below is the next in the list. For handles 101, 102
  // and 103, below 102 is 103, and below 103 is 0. Writing `i + 1 <` keeps an empty list from
  // wrapping around.
  for (std::size_t i = 0; i + 1 < windows_.size(); ++i) {
    if (windows_[i].handle == window) return windows_[i + 1].handle;
  }
  return 0;
}

std::optional<std::string> FakeAccessibility::image_path(ProcessId process) {
  std::lock_guard lock(mutex_);
  const auto found = processes_.find(process);
  if (found == processes_.end()) return std::nullopt;
  return found->second;
}

std::filesystem::path chat_fixture(const std::string& name) {
  return std::filesystem::path(QM_CHAT_FIXTURES) / (name + ".json");
}

Json chat_fixture_json(const std::string& name) {
  std::ifstream in(chat_fixture(name), std::ios::binary);
  // A missing or malformed file gives a discarded value and no exception; `from_json` then refuses
  // it as not an object.
  return Json::parse(in, nullptr, false);
}

}  // namespace qm::test
