// A tree without windows and a clipboard that cannot be opened: what the chat-app automation sees
// where the system has no accessibility tree of chat apps.
#pragma once

#include "platform/accessibility.h"

namespace qm {

// Stands in for the accessibility tree and the clipboard with fixed answers and no system calls.
// Starting a client succeeds, and its root is one lone desktop element, so a search runs normally
// and ends at once without a match instead of failing. Lookups by handle or focus give null, and
// no key press or focus change is accepted.
class NoAccessibility final : public Accessibility, public ClipboardText {
 public:
  Result<std::unique_ptr<AccessibilityClient>> start_client() override {
    return std::unique_ptr<AccessibilityClient>(std::make_unique<Client>());
  }
  std::uint32_t sequence_number() override { return 0; }
  Read read_text() override { return {}; }

 private:
  // The desktop element, with nothing under it.
  class Desktop final : public Element {
   public:
    // An empty string is a name that was read and is blank; nullopt would mean the read itself
    // failed.
    std::optional<std::string> name() override { return std::string(); }
    std::optional<std::string> class_name() override { return std::string(); }
    std::optional<int> control_type() override { return std::nullopt; }
    std::optional<bool> is_control_element() override { return true; }
    std::optional<bool> is_enabled() override { return true; }
    std::optional<bool> is_offscreen() override { return false; }
    std::optional<ElementRect> bounding_rectangle() override { return std::nullopt; }
    std::optional<WindowHandle> native_window_handle() override { return WindowHandle{0}; }
    bool set_focus() override { return false; }
    std::unique_ptr<ValuePattern> value_pattern() override { return nullptr; }
    std::unique_ptr<InvokePattern> invoke_pattern() override { return nullptr; }
    // Comparing addresses is enough, because a client hands out the single Desktop it holds.
    bool same_as(Element& other) override { return &other == this; }
  };
  class Client final : public AccessibilityClient {
   public:
    ElementRef root() override { return desktop_; }
    ElementRef element_from_handle(WindowHandle) override { return nullptr; }
    ElementRef focused_element() override { return nullptr; }
    // A null ElementRef inside a successful Result means there are no children, so the caller's
    // walk ends without an error.
    Result<ElementRef> first_child(Element&, TreeView) override { return ElementRef(); }
    Result<ElementRef> next_sibling(Element&, TreeView) override { return ElementRef(); }
    ElementRef parent(Element&, TreeView) override { return nullptr; }
    bool press(EditKey) override { return false; }

   private:
    ElementRef desktop_ = std::make_shared<Desktop>();
  };
};

}  // namespace qm
