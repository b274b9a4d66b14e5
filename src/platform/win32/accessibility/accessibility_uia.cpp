// The accessibility tree through COM UI Automation: one client per command, created on the
// command's own thread; keys by SendInput; the clipboard's text and change counter.
#include <windows.h>
// After windows.h: the generated header needs its types.
#include <uiautomationclient.h>

#include <array>
#include <memory>

#include "platform/accessibility.h"
#include "platform/win32/accessibility/uia_invoke_pattern.h"
#include "platform/win32/clipboard/clipboard_win32.h"
#include "platform/win32/system/com.h"
#include "platform/win32/system/wide.h"

namespace qm {
namespace {

using win32::ComRef;

// Reads and drives other programs' user interfaces through UI Automation and gives access to the
// clipboard's text. A client is started on the calling thread and owns the automation object; its
// lookups and tree steps wrap each COM element in an Element that shares that object, and patterns
// for values and invocation are fetched from the element on demand. Failed COM calls turn into
// nullopt, null, false or an error Result, and a successful call that yields no element gives a
// null ElementRef.
constexpr GUID kClsidCUIAutomation = {
    0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
constexpr GUID kIidIUIAutomation = {
    0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
constexpr GUID kIidValuePattern = {
    0xa94cd8b1, 0x0844, 0x4cd6, {0x9d, 0x2d, 0x64, 0x05, 0x37, 0xab, 0x39, 0xe9}};
constexpr PATTERNID kInvokePatternId = 10000;
constexpr PATTERNID kValuePatternId = 10002;

// Takes a BSTR the callee allocated.
std::string take_bstr(BSTR text) {
  // A null BSTR is a valid way to say "empty", so it gives an empty string and not a failure.
  if (text == nullptr) return {};
  // The length comes from the BSTR itself, not from a terminator, so text with embedded nulls is
  // kept whole.
  std::string out = win32::from_wide(std::wstring_view(text, SysStringLen(text)));
  SysFreeString(text);
  return out;
}

// Owns one BSTR for the length of a call. Copying is deleted because two owners would free the
// same string twice.
class Bstr {
 public:
  explicit Bstr(std::string_view text) {
    const std::wstring wide = win32::to_wide(text);
    // Stays null when the allocation fails, which callers must check through get(); an empty text
    // still gives a non-null BSTR of length 0.
    value_ = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  }
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_ = nullptr;
};

class UiaValue final : public ValuePattern {
 public:
  explicit UiaValue(ComRef<IUIAutomationValuePattern> pattern) : pattern_(std::move(pattern)) {}
  std::optional<std::string> value() override {
    BSTR text = nullptr;
    // Nullopt is kept for a failed read; a field that is merely empty comes back as an empty
    // string.
    if (FAILED(pattern_->get_CurrentValue(&text))) return std::nullopt;
    return take_bstr(text);
  }
  bool set_value(std::string_view text) override {
    const Bstr value(text);
    // The null check matters: COM treats a null BSTR as an empty string, so a failed allocation
    // passed on could clear the field and still report success.
    return value.get() != nullptr && SUCCEEDED(pattern_->SetValue(value.get()));
  }

 private:
  ComRef<IUIAutomationValuePattern> pattern_;
};

class UiaInvoke final : public InvokePattern {
 public:
  explicit UiaInvoke(ComRef<win32::UiaInvokePattern> pattern) : pattern_(std::move(pattern)) {}
  bool invoke() override { return SUCCEEDED(pattern_->Invoke()); }

 private:
  ComRef<win32::UiaInvokePattern> pattern_;
};

class UiaElement final : public Element {
 public:
  UiaElement(ComRef<IUIAutomation> automation, ComRef<IUIAutomationElement> element)
      : automation_(std::move(automation)), element_(std::move(element)) {}
  IUIAutomationElement* get() const { return element_.get(); }

  std::optional<std::string> name() override {
    return text(&IUIAutomationElement::get_CurrentName);
  }
  std::optional<std::string> class_name() override {
    return text(&IUIAutomationElement::get_CurrentClassName);
  }
  std::optional<int> control_type() override {
    CONTROLTYPEID type = 0;
    if (FAILED(element_->get_CurrentControlType(&type))) return std::nullopt;
    return static_cast<int>(type);
  }
  std::optional<bool> is_control_element() override {
    return flag(&IUIAutomationElement::get_CurrentIsControlElement);
  }
  std::optional<bool> is_enabled() override {
    return flag(&IUIAutomationElement::get_CurrentIsEnabled);
  }
  std::optional<bool> is_offscreen() override {
    return flag(&IUIAutomationElement::get_CurrentIsOffscreen);
  }
  std::optional<ElementRect> bounding_rectangle() override {
    RECT rect{};
    if (FAILED(element_->get_CurrentBoundingRectangle(&rect))) return std::nullopt;
    // These are the four edges, not a position and size: left 10 and right 110 describe a width of
    // 100.
    return ElementRect{static_cast<std::int32_t>(rect.left), static_cast<std::int32_t>(rect.top),
                       static_cast<std::int32_t>(rect.right),
                       static_cast<std::int32_t>(rect.bottom)};
  }
  std::optional<WindowHandle> native_window_handle() override {
    UIA_HWND handle = nullptr;
    if (FAILED(element_->get_CurrentNativeWindowHandle(&handle))) return std::nullopt;
    // An element without a window of its own gives handle 0, which differs from nullopt, the
    // answer when the call fails.
    return reinterpret_cast<WindowHandle>(handle);
  }
  bool set_focus() override { return SUCCEEDED(element_->SetFocus()); }
  std::unique_ptr<ValuePattern> value_pattern() override {
    ComRef<IUIAutomationValuePattern> pattern;
    // The call can succeed and still leave the pointer null when the element does not support the
    // pattern, so both the result and the pointer are tested.
    if (FAILED(element_->GetCurrentPatternAs(kValuePatternId, kIidValuePattern,
                                             reinterpret_cast<void**>(pattern.put()))) ||
        !pattern)
      return nullptr;
    return std::make_unique<UiaValue>(std::move(pattern));
  }
  std::unique_ptr<InvokePattern> invoke_pattern() override {
    ComRef<IUnknown> unknown;
    // Done in two steps, unlike the value pattern: the pattern arrives as a plain IUnknown and is
    // then asked for the interface that uia_invoke_pattern.h declares. Either step may come back
    // empty, and both cases answer null.
    if (FAILED(element_->GetCurrentPattern(kInvokePatternId, unknown.put())) || !unknown)
      return nullptr;
    ComRef<win32::UiaInvokePattern> pattern;
    if (FAILED(unknown->QueryInterface(win32::kIidInvokePattern,
                                       reinterpret_cast<void**>(pattern.put()))) ||
        !pattern)
      return nullptr;
    return std::make_unique<UiaInvoke>(std::move(pattern));
  }
  bool same_as(Element& other) override {
    // An element of another implementation makes the pointer cast null, and the answer is then
    // false. UI Automation does the comparison because two separate lookups of one on-screen
    // element can return different COM objects.
    const auto* uia = dynamic_cast<UiaElement*>(&other);
    BOOL same = FALSE;
    return uia != nullptr && SUCCEEDED(automation_->CompareElements(get(), uia->get(), &same)) &&
           same != FALSE;
  }

 private:
  // Shared by the string properties: the caller passes the getter as a member pointer, and the
  // BSTR it returns is freed by take_bstr. A failed getter gives nullopt.
  std::optional<std::string> text(HRESULT (STDMETHODCALLTYPE IUIAutomationElement::*read)(BSTR*)) {
    BSTR value = nullptr;
    if (FAILED((element_.get()->*read)(&value))) return std::nullopt;
    return take_bstr(value);
  }
  std::optional<bool> flag(HRESULT (STDMETHODCALLTYPE IUIAutomationElement::*read)(BOOL*)) {
    BOOL value = FALSE;
    if (FAILED((element_.get()->*read)(&value))) return std::nullopt;
    return value != FALSE;
  }

  // Each element holds its own reference to the automation object, which same_as needs, so it
  // stays usable after the client that produced it is gone.
  ComRef<IUIAutomation> automation_;
  ComRef<IUIAutomationElement> element_;
};

// Builds one key event from a virtual-key code; a full key press takes two of them, down and then
// up.
INPUT key_input(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

class UiaClient final : public AccessibilityClient {
 public:
  explicit UiaClient(ComRef<IUIAutomation> automation) : automation_(std::move(automation)) {}

  ElementRef root() override {
    ComRef<IUIAutomationElement> element;
    if (FAILED(automation_->GetRootElement(element.put()))) return nullptr;
    return wrap(std::move(element));
  }
  ElementRef element_from_handle(WindowHandle window) override {
    ComRef<IUIAutomationElement> element;
    if (FAILED(automation_->ElementFromHandle(reinterpret_cast<UIA_HWND>(window), element.put())))
      return nullptr;
    return wrap(std::move(element));
  }
  ElementRef focused_element() override {
    ComRef<IUIAutomationElement> element;
    if (FAILED(automation_->GetFocusedElement(element.put()))) return nullptr;
    return wrap(std::move(element));
  }
  // A failed step is an error, not the end of the children: the search it serves fails.
  Result<ElementRef> first_child(Element& element, TreeView view) override {
    IUIAutomationTreeWalker* tree = walker(view);
    if (tree == nullptr) return fail("the tree walker could not be created");
    ComRef<IUIAutomationElement> child;
    // Past the last child the call succeeds with a null pointer, which wrap turns into a null
    // ElementRef; only a failed call becomes an error.
    if (FAILED(tree->GetFirstChildElement(raw(element), child.put()))) {
      return fail("the first child could not be read");
    }
    return wrap(std::move(child));
  }
  Result<ElementRef> next_sibling(Element& element, TreeView view) override {
    IUIAutomationTreeWalker* tree = walker(view);
    if (tree == nullptr) return fail("the tree walker could not be created");
    ComRef<IUIAutomationElement> sibling;
    if (FAILED(tree->GetNextSiblingElement(raw(element), sibling.put()))) {
      return fail("the next sibling could not be read");
    }
    return wrap(std::move(sibling));
  }
  // Unlike the child and sibling steps, a failure here is not told apart from having no parent:
  // both answer null.
  ElementRef parent(Element& element, TreeView view) override {
    IUIAutomationTreeWalker* tree = walker(view);
    ComRef<IUIAutomationElement> parent;
    if (tree == nullptr || FAILED(tree->GetParentElement(raw(element), parent.put())))
      return nullptr;
    return wrap(std::move(parent));
  }
  // The keys go to whatever holds the keyboard focus, since no element is passed in; the caller
  // has to set the focus first. Each combination is sent in one SendInput call so that other input
  // cannot slip in between its events.
  bool press(EditKey key) override {
    std::array<INPUT, 4> inputs{};
    UINT count = 0;
    switch (key) {
      case EditKey::SelectAll:
        // Control goes down first and up last, so that A is pressed and released while it is held.
        inputs = {key_input(VK_CONTROL, false), key_input('A', false), key_input('A', true),
                  key_input(VK_CONTROL, true)};
        count = 4;
        break;
      case EditKey::Backspace:
        inputs[0] = key_input(VK_BACK, false);
        inputs[1] = key_input(VK_BACK, true);
        count = 2;
        break;
      case EditKey::Enter:
        inputs[0] = key_input(VK_RETURN, false);
        inputs[1] = key_input(VK_RETURN, true);
        count = 2;
        break;
    }
    // SendInput returns how many events it inserted; if only 3 of the 4 for SelectAll got in, the
    // press counts as failed.
    return SendInput(count, inputs.data(), sizeof(INPUT)) == count;
  }

 private:
  // The reference cast throws std::bad_cast for an element of another implementation, so only
  // elements made by this file's clients may be passed to the tree steps.
  static IUIAutomationElement* raw(Element& element) {
    return dynamic_cast<UiaElement&>(element).get();
  }
  ElementRef wrap(ComRef<IUIAutomationElement> element) {
    if (!element) return nullptr;  // the end of a walk
    return std::make_shared<UiaElement>(automation_, std::move(element));
  }
  IUIAutomationTreeWalker* walker(TreeView view) {
    // A reference to the member, so that the walker created below is kept for later calls with the
    // same view.
    ComRef<IUIAutomationTreeWalker>& slot = view == TreeView::Raw ? raw_walker_ : control_walker_;
    // Walkers are made on first use. The HRESULTs are dropped because a failure leaves the slot
    // null: the caller sees null, and the next call tries again.
    if (!slot) {
      if (view == TreeView::Raw) {
        (void)automation_->get_RawViewWalker(slot.put());
      } else {
        (void)automation_->get_ControlViewWalker(slot.put());
      }
    }
    return slot.get();
  }

  ComRef<IUIAutomation> automation_;
  ComRef<IUIAutomationTreeWalker> control_walker_;
  ComRef<IUIAutomationTreeWalker> raw_walker_;
};

ComRef<IUIAutomation> create_automation() {
  ComRef<IUIAutomation> automation;
  if (FAILED(CoCreateInstance(kClsidCUIAutomation, nullptr, CLSCTX_ALL, kIidIUIAutomation,
                              reinterpret_cast<void**>(automation.put()))))
    return {};
  return automation;
}

class UiaAccessibility final : public Accessibility, public ClipboardText {
 public:
  Result<std::unique_ptr<AccessibilityClient>> start_client() override {
    // COM stays initialised on the thread: the pool reuses its threads. A thread in another
    // apartment still gets a client by the second attempt.
    ComRef<IUIAutomation> automation;
    // An already initialised multithreaded thread also counts as success here. On a
    // single-threaded apartment thread the call fails with a changed-mode error, and the next line
    // creates the client in the apartment that exists.
    if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) automation = create_automation();
    if (!automation) automation = create_automation();
    if (!automation) return fail("CUIAutomation could not be created");
    return std::unique_ptr<AccessibilityClient>(std::make_unique<UiaClient>(std::move(automation)));
  }
  // The system raises this number when the clipboard changes, and reading it does not require
  // opening the clipboard, so comparing two values shows whether something was written in between.
  std::uint32_t sequence_number() override { return GetClipboardSequenceNumber(); }
  Read read_text() override {
    // The result has two levels: an empty outer value means the clipboard could not be opened, an
    // empty inner one that it was opened but gave no text.
    const auto text = win32::read_clipboard_text(nullptr);
    if (!text) return {Outcome::NotOpened, ""};
    if (!*text) return {Outcome::NoText, ""};
    return {Outcome::Text, **text};
  }
};

// One object serves both interfaces. It has no data members, and a function-local static is
// initialised once even when several threads arrive together.
UiaAccessibility& uia() {
  static UiaAccessibility accessibility;
  return accessibility;
}

}  // namespace

Accessibility& system_accessibility() {
  return uia();
}

ClipboardText& system_clipboard_text() {
  return uia();
}

}  // namespace qm
