// In-memory stand-ins for the WebView2 controller and view that the runtime hands the shell:
// every step the shell takes is recorded, and any step can be made to fail.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "platform/win32/shell/webview2_api.h"
#include "platform/win32/system/com.h"

namespace qm::win32::test {

using namespace qm::webview2;  // the parameter types of the unused methods

// The methods the shell never calls keep their slots and answer E_NOTIMPL.
#define QM_NOT_USED(name, ...)                           \
  HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { \
    return E_NOTIMPL;                                    \
  }

// Reference counting without ownership: the test owns the objects.
template <class Interface>
class Unowned : public Interface {
 public:
  // Knows just two identities, IUnknown and the interface being faked. A match hands out a counted
  // reference, as COM requires; anything else clears the output, so the caller never keeps a stale
  // pointer.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // The parameter hides the interface's own constant of the same name, hence the qualified form.
    if (iid == IID_IUnknown || iid == Interface::iid) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // A plain counter without locking, so the object is meant for use from one thread.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  // Reaching 0 deletes nothing, because the test holds the object itself, often as a local
  // variable. Releasing more often than adding would wrap the unsigned count round.
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  // Starts at 1 for the test's own share, so a count back at 1 shows that the shell has let go of
  // everything it took.
  ULONG references = 1;
};

// A view that does nothing but remember. Most steps go through step(), which records the call and
// looks up its result; registrations go through add(), which also keeps the handler. A test sets
// failures beforehand, lets the shell run, then reads the record or calls the kept handlers itself
// to play the browser's part.
class FakeWebView final : public Unowned<webview2::ICoreWebView2> {
 public:
  // Steps by name ("Navigate", "add_WebMessageReceived", ...) that answer a failure.
  std::map<std::string, HRESULT> failing;
  // In the order made, with failed steps included, so a test can see where the shell stopped.
  std::vector<std::string> calls;  // "Navigate <url>", "AddWebResourceRequestedFilter <uri>", ...
  // Messages to the page, kept apart from the calls so that a test can compare them as a plain
  // list.
  std::vector<std::string> posted;
  // The completion of AddScriptToExecuteOnDocumentCreated, until the test runs it.
  ComRef<webview2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> script_done;
  // Successful registrations in order; a handler's token is its position here counted from 1.
  std::vector<ComRef<IUnknown>> handlers;
  // The handler of ProcessFailed, for the test to raise the event.
  ComRef<webview2::ICoreWebView2ProcessFailedEventHandler> process_failed;

  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    return step("Navigate", from_wide(uri));
  }
  HRESULT STDMETHODCALLTYPE
  add_NavigationStarting(webview2::ICoreWebView2NavigationStartingEventHandler* handler,
                         webview2::EventRegistrationToken* token) override {
    return add("add_NavigationStarting", handler, token);
  }
  // Only accepts the script and does not run the completion, since the real view reports back
  // later. The test can therefore look at the shell's state in between.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      webview2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler)
      override {
    // Records the script's length in UTF-8 bytes and not its text, which keeps the list of calls
    // readable.
    const HRESULT result = step("AddScriptToExecuteOnDocumentCreated",
                                std::to_string(from_wide(script).size()) + " bytes");
    // After a failure no completion will follow, so the handler is not kept. A second success
    // replaces the first handler.
    if (SUCCEEDED(result))
      script_done =
          ComRef<webview2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(
              handler);
    return result;
  }
  // Does not pass through step(), so an entry in the failure map has no effect here and the
  // message does not appear among the calls.
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    posted.push_back(from_wide(text));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(webview2::ICoreWebView2WebMessageReceivedEventHandler* handler,
                         webview2::EventRegistrationToken* token) override {
    return add("add_WebMessageReceived", handler, token);
  }
  HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(webview2::ICoreWebView2WebResourceRequestedEventHandler* handler,
                           webview2::EventRegistrationToken* token) override {
    return add("add_WebResourceRequested", handler, token);
  }
  HRESULT STDMETHODCALLTYPE
  add_ProcessFailed(webview2::ICoreWebView2ProcessFailedEventHandler* handler,
                    webview2::EventRegistrationToken* token) override {
    const HRESULT result = add("add_ProcessFailed", handler, token);
    // Kept a second time under its own type, because the general list knows it only as IUnknown
    // and the event could not be raised through that. A refused registration leaves nothing to
    // raise.
    if (SUCCEEDED(result)) {
      process_failed = ComRef<webview2::ICoreWebView2ProcessFailedEventHandler>::share(handler);
    }
    return result;
  }
  // The resource context is not recorded, so a test sees only the address pattern.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          webview2::WebResourceContext) override {
    return step("AddWebResourceRequestedFilter", from_wide(uri));
  }

  // The interface is purely abstract, so each of its methods needs a body before this class can be
  // created. Their order here is free, since the interface fixes the slots, and a signature that
  // does not match is rejected by the compiler because of the override.
  QM_NOT_USED(get_Settings, ICoreWebView2Settings**)
  QM_NOT_USED(get_Source, LPWSTR*)
  QM_NOT_USED(NavigateToString, LPCWSTR)
  QM_NOT_USED(remove_NavigationStarting, EventRegistrationToken)
  QM_NOT_USED(add_ContentLoading, OpaqueHandler*, EventRegistrationToken*)
  QM_NOT_USED(remove_ContentLoading, EventRegistrationToken)
  QM_NOT_USED(add_SourceChanged, OpaqueHandler*, EventRegistrationToken*)
  QM_NOT_USED(remove_SourceChanged, EventRegistrationToken)
  QM_NOT_USED(add_HistoryChanged, OpaqueHandler*, EventRegistrationToken*)
  QM_NOT_USED(remove_HistoryChanged, EventRegistrationToken)
  QM_NOT_USED(add_NavigationCompleted, OpaqueHandler*, EventRegistrationToken*)
  QM_NOT_USED(remove_NavigationCompleted, EventRegistrationToken)
  QM_NOT_USED(add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler*,
              EventRegistrationToken*)
  QM_NOT_USED(remove_FrameNavigationStarting, EventRegistrationToken)
  QM_NOT_USED(add_FrameNavigationCompleted, OpaqueHandler*, EventRegistrationToken*)
  QM_NOT_USED(remove_FrameNavigationCompleted, EventRegistrationToken)
  QM_NOT_USED(add_ScriptDialogOpening, OpaqueHandler*, EventRegistrationToken*)
  QM_NOT_USED(remove_ScriptDialogOpening, EventRegistrationToken)
  QM_NOT_USED(add_PermissionRequested, OpaqueHandler*, EventRegistrationToken*)
  QM_NOT_USED(remove_PermissionRequested, EventRegistrationToken)
  QM_NOT_USED(remove_ProcessFailed, EventRegistrationToken)
  QM_NOT_USED(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
  QM_NOT_USED(ExecuteScript, LPCWSTR, OpaqueHandler*)
  QM_NOT_USED(CapturePreview, CapturePreviewImageFormat, IStream*, OpaqueHandler*)
  QM_NOT_USED(Reload)
  QM_NOT_USED(PostWebMessageAsJson, LPCWSTR)
  QM_NOT_USED(remove_WebMessageReceived, EventRegistrationToken)
  QM_NOT_USED(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR, OpaqueHandler*)
  QM_NOT_USED(get_BrowserProcessId, UINT32*)
  QM_NOT_USED(get_CanGoBack, BOOL*)
  QM_NOT_USED(get_CanGoForward, BOOL*)
  QM_NOT_USED(GoBack)
  QM_NOT_USED(GoForward)
  QM_NOT_USED(GetDevToolsProtocolEventReceiver, LPCWSTR,
              ICoreWebView2DevToolsProtocolEventReceiver**)
  QM_NOT_USED(Stop)
  QM_NOT_USED(add_NewWindowRequested, OpaqueHandler*, EventRegistrationToken*)
  QM_NOT_USED(remove_NewWindowRequested, EventRegistrationToken)
  QM_NOT_USED(add_DocumentTitleChanged, OpaqueHandler*, EventRegistrationToken*)
  QM_NOT_USED(remove_DocumentTitleChanged, EventRegistrationToken)
  QM_NOT_USED(get_DocumentTitle, LPWSTR*)
  QM_NOT_USED(AddHostObjectToScript, LPCWSTR, VARIANT*)
  QM_NOT_USED(RemoveHostObjectFromScript, LPCWSTR)
  QM_NOT_USED(OpenDevToolsWindow)
  QM_NOT_USED(add_ContainsFullScreenElementChanged, OpaqueHandler*, EventRegistrationToken*)
  QM_NOT_USED(remove_ContainsFullScreenElementChanged, EventRegistrationToken)
  QM_NOT_USED(get_ContainsFullScreenElement, BOOL*)
  QM_NOT_USED(remove_WebResourceRequested, EventRegistrationToken)
  QM_NOT_USED(RemoveWebResourceRequestedFilter, LPCWSTR, WebResourceContext)
  QM_NOT_USED(add_WindowCloseRequested, OpaqueHandler*, EventRegistrationToken*)
  QM_NOT_USED(remove_WindowCloseRequested, EventRegistrationToken)

 private:
  // Records first and decides afterwards, so a failing step is listed too. The map is searched by
  // name without detail: with "Navigate" set to E_FAIL, any address is recorded in full and then
  // answered with E_FAIL.
  HRESULT step(const std::string& name, const std::string& detail = {}) {
    calls.push_back(detail.empty() ? name : name + " " + detail);
    const auto found = failing.find(name);
    return found == failing.end() ? S_OK : found->second;
  }
  // The token is written only on success and without a check, so the caller must pass a valid
  // pointer. A failed registration leaves both the list and the token untouched.
  HRESULT add(const std::string& name, IUnknown* handler, webview2::EventRegistrationToken* token) {
    const HRESULT result = step(name);
    if (SUCCEEDED(result)) {
      handlers.push_back(ComRef<IUnknown>::share(handler));
      // Taken after the handler is added, so the first token is 1 and no registration gets 0.
      token->value = static_cast<std::int64_t>(handlers.size());
    }
    return result;
  }
};

// The arguments of one ProcessFailed event.
class FakeProcessFailure final : public Unowned<webview2::ICoreWebView2ProcessFailedEventArgs> {
 public:
  // Takes a plain number, so a test can choose a kind without using the named constants.
  explicit FakeProcessFailure(int kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(webview2::ProcessFailedKind* kind) override {
    *kind = static_cast<webview2::ProcessFailedKind>(kind_);
    return S_OK;
  }

 private:
  const int kind_;
};

// A controller that hands out one given view and counts what the shell does to it. It refers to
// the view without owning it, so the test has to declare the view first and keep it alive longer.
class FakeController final : public Unowned<webview2::ICoreWebView2Controller> {
 public:
  explicit FakeController(FakeWebView& view) : view_(view) {}

  // Set it to a failure code to make the shell's request for the view fail; success codes all lead
  // to the view and S_OK.
  HRESULT get_view_failure = S_OK;  // what get_CoreWebView2 answers
  // A count and not a flag, so closing twice can be told from closing once.
  int closes = 0;
  // Counts the calls only; the rectangle itself is not kept.
  int bounds_set = 0;

  HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override {
    ++bounds_set;
    return S_OK;
  }
  // Answered with success but not recorded, like the position notice below, so tests cannot tell
  // from this object whether either was called.
  HRESULT STDMETHODCALLTYPE MoveFocus(webview2::MoveFocusReason) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    ++closes;
    return S_OK;
  }
  // Follows the COM rule for output pointers: null on failure, otherwise a reference that the
  // caller must release.
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(webview2::ICoreWebView2** webview) override {
    if (FAILED(get_view_failure)) {
      *webview = nullptr;
      return get_view_failure;
    }
    // Counted for the caller before it is handed out: with no other references taken, the view
    // goes from 1 to 2 here and back to 1 once the shell releases it.
    view_.AddRef();
    *webview = &view_;
    return S_OK;
  }

  // These bodies are needed just to make the class complete; a call to one shows up as E_NOTIMPL
  // instead of passing as a success.
  QM_NOT_USED(get_IsVisible, BOOL*)
  QM_NOT_USED(put_IsVisible, BOOL)
  QM_NOT_USED(get_Bounds, RECT*)
  QM_NOT_USED(get_ZoomFactor, double*)
  QM_NOT_USED(put_ZoomFactor, double)
  QM_NOT_USED(add_ZoomFactorChanged, OpaqueHandler*, EventRegistrationToken*)
  QM_NOT_USED(remove_ZoomFactorChanged, EventRegistrationToken)
  QM_NOT_USED(SetBoundsAndZoomFactor, RECT, double)
  QM_NOT_USED(add_MoveFocusRequested, OpaqueHandler*, EventRegistrationToken*)
  QM_NOT_USED(remove_MoveFocusRequested, EventRegistrationToken)
  QM_NOT_USED(add_GotFocus, OpaqueHandler*, EventRegistrationToken*)
  QM_NOT_USED(remove_GotFocus, EventRegistrationToken)
  QM_NOT_USED(add_LostFocus, OpaqueHandler*, EventRegistrationToken*)
  QM_NOT_USED(remove_LostFocus, EventRegistrationToken)
  QM_NOT_USED(add_AcceleratorKeyPressed, OpaqueHandler*, EventRegistrationToken*)
  QM_NOT_USED(remove_AcceleratorKeyPressed, EventRegistrationToken)
  QM_NOT_USED(get_ParentWindow, HWND*)
  QM_NOT_USED(put_ParentWindow, HWND)

 private:
  FakeWebView& view_;
};

#undef QM_NOT_USED

}  // namespace qm::win32::test
