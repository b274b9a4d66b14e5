// The accessibility tree of the desktop (UI Automation on Windows) as the chat-app automation
// reads and drives it: elements with their properties, the two tree views, focus, the Value and
// Invoke patterns and key presses; and the text clipboard with its change counter.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/desktop.h"

namespace qm {

// Control type identifiers, as UI Automation numbers them.
enum ControlTypeId : int {
  kButtonControl = 50000,
  kEditControl = 50004,
  kTextControl = 50020,
  kGroupControl = 50026,
  kWindowControl = 50032,
};

// Screen pixels; right and bottom lie past the last pixel.
struct ElementRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const ElementRect&, const ElementRect&) = default;
};

// The keys the automation presses in a message box.
enum class EditKey { SelectAll, Backspace, Enter };

class ValuePattern {
 public:
  virtual ~ValuePattern() = default;
  // nullopt: the value cannot be read.
  virtual std::optional<std::string> value() = 0;
  virtual bool set_value(std::string_view text) = 0;
};

class InvokePattern {
 public:
  virtual ~InvokePattern() = default;
  virtual bool invoke() = 0;
};

// One element of the tree. Every read is a call to the element's program and may fail: nullopt
// (or null, or false) says that it could not be read or done.
class Element {
 public:
  virtual ~Element() = default;

  virtual std::optional<std::string> name() = 0;
  virtual std::optional<std::string> class_name() = 0;
  virtual std::optional<int> control_type() = 0;
  virtual std::optional<bool> is_control_element() = 0;
  virtual std::optional<bool> is_enabled() = 0;
  virtual std::optional<bool> is_offscreen() = 0;
  virtual std::optional<ElementRect> bounding_rectangle() = 0;
  // 0 for an element that is not a window of its own.
  virtual std::optional<WindowHandle> native_window_handle() = 0;

  virtual bool set_focus() = 0;
  // Null when the element does not offer the pattern or it cannot be obtained.
  virtual std::unique_ptr<ValuePattern> value_pattern() = 0;
  virtual std::unique_ptr<InvokePattern> invoke_pattern() = 0;

  // Whether both are the same element of the same program.
  virtual bool same_as(Element& other) = 0;
};

using ElementRef = std::shared_ptr<Element>;

enum class TreeView {
  Control,  // the elements that are controls (IsControlElement)
  Raw,      // every element
};

// One client of the tree, used by one command on one thread and dropped when it ends.
class AccessibilityClient {
 public:
  virtual ~AccessibilityClient() = default;

  // The desktop: its children are the top-level windows, front first.
  virtual ElementRef root() = 0;
  virtual ElementRef element_from_handle(WindowHandle window) = 0;
  // The element with the keyboard focus; null when it cannot be told.
  virtual ElementRef focused_element() = 0;

  // Tree walking: the next element, null at the end, or a failure when the step cannot be read
  // (a walk that goes on after it would take a part of the children for all of them).
  virtual Result<ElementRef> first_child(Element& element, TreeView view) = 0;
  virtual Result<ElementRef> next_sibling(Element& element, TreeView view) = 0;
  // Null at the top or when the step cannot be read.
  virtual ElementRef parent(Element& element, TreeView view) = 0;

  // Presses and releases the key (with Ctrl for SelectAll) where the keyboard focus is.
  virtual bool press(EditKey key) = 0;
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;
  // A client for the calling thread; the error is technical and never shown.
  virtual Result<std::unique_ptr<AccessibilityClient>> start_client() = 0;
};

class ClipboardText {
 public:
  virtual ~ClipboardText() = default;
  enum class Outcome { Text, NotOpened, NoText };
  struct Read {
    Outcome outcome = Outcome::NotOpened;
    std::string text;
  };
  // A counter that changes whenever the clipboard's content changes.
  virtual std::uint32_t sequence_number() = 0;
  virtual Read read_text() = 0;
};

// The system's tree and clipboard: UI Automation on Windows; on Linux, where the chat apps do not
// run, a tree without their windows and a clipboard that cannot be opened.
Accessibility& system_accessibility();
ClipboardText& system_clipboard_text();

}  // namespace qm
