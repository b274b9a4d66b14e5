/*
 * Brings up WebView2 in three steps that feed one another: COM is started on the calling thread,
 * the loader library is loaded and its entry point looked up, and that entry point creates the
 * environment. The creation call answers later through a handler, so the last step turns it into a
 * blocking call by running the thread's messages until the handler has stored its answer or the
 * time is up. Failures come back as sentences for the caller.
 */
#include "platform/win32/shell/webview2_loader.h"

#include <memory>
#include <optional>
#include <vector>

#include "platform/win32/system/proc_address.h"
#include "platform/win32/system/unique_handle.h"

namespace qm::win32 {
namespace {

// Tells UniqueHandle that a null HMODULE means nothing is owned and that FreeLibrary gives a
// module back.
struct ModuleTraits {
  using Value = HMODULE;
  static Value none() noexcept { return nullptr; }
  static bool owns(Value value) noexcept { return value != nullptr; }
  static bool close(Value value) noexcept { return FreeLibrary(value) != FALSE; }
};

}  // namespace

Status enter_single_threaded_apartment() {
  const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Tested before FAILED because this code is itself a failure and would otherwise get the general
  // message. S_FALSE, for a thread already in a single-threaded apartment, passes as success.
  if (started == RPC_E_CHANGED_MODE) {
    return fail(
        "COM on the main thread is already multithreaded; the WebView2 view needs a "
        "single-threaded apartment.");
  }
  if (FAILED(started)) {
    return fail("COM could not be started on the main thread (" + hresult_text(started) + ").");
  }
  return {};
}

Result<webview2::CreateEnvironmentWithOptions> load_webview2_loader(
    const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kWebView2LoaderFile;
  UniqueHandle<ModuleTraits> module(LoadLibraryW(file.c_str()));
  if (!module) {
    return fail(
        "The WebView2 loader (WebView2Loader.dll) could not be loaded from the "
        "program's folder (Windows error " +
        std::to_string(GetLastError()) + ").");
  }
  const auto create = proc_address<webview2::CreateEnvironmentWithOptions>(
      module.get(), "CreateCoreWebView2EnvironmentWithOptions");
  if (create == nullptr) {
    return fail(
        "WebView2Loader.dll in the program's folder does not offer "
        "CreateCoreWebView2EnvironmentWithOptions.");
  }
  (void)module.release();  // loaded until the process ends
  // The release above matters because `create` points into the library's code; unloading it on
  // return would leave the pointer dangling.
  return create;
}

Result<ComRef<webview2::ICoreWebView2Environment>> create_webview2_environment(
    webview2::CreateEnvironmentWithOptions create, const std::filesystem::path& user_data_folder,
    DWORD wait_millis) {
  using webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
  using webview2::ICoreWebView2Environment;
  struct Outcome {
    bool done = false;
    HRESULT result = E_FAIL;
    ComRef<ICoreWebView2Environment> environment;
  };
  // Shared with the handler, since a late answer can arrive after this function has timed out and
  // returned; it then writes to memory that is still alive.
  auto outcome = std::make_shared<Outcome>();
  auto handler = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                         ICoreWebView2Environment*>::make([outcome](HRESULT result,
                                                                    ICoreWebView2Environment* env) {
    outcome->done = true;
    outcome->result = result;
    // `env` is only lent for the length of the call, so a reference of our own is added.
    outcome->environment = ComRef<ICoreWebView2Environment>::share(env);
    return S_OK;
  });
  const HRESULT started = create(nullptr, user_data_folder.c_str(), nullptr, handler.get());
  if (FAILED(started)) {
    return fail("The Microsoft Edge WebView2 runtime could not be started (" +
                hresult_text(started) + ").");
  }
  const ULONGLONG deadline = GetTickCount64() + wait_millis;
  while (!outcome->done) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) {
      return fail("The Microsoft Edge WebView2 runtime did not answer within " +
                  std::to_string(wait_millis / 1000) + " seconds.");
    }
    // With no handles to wait for, this sleeps until a message arrives or the remaining time runs
    // out. The check above keeps `deadline - now` above zero, so the subtraction cannot wrap.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // A success code with no environment is also a failure and is reported as E_POINTER.
  if (FAILED(outcome->result) || !outcome->environment) {
    return fail("The Microsoft Edge WebView2 runtime could not be started (" +
                hresult_text(FAILED(outcome->result) ? outcome->result : E_POINTER) + ").");
  }
  return outcome->environment;
}

}  // namespace qm::win32
