// WebView2Loader.dll, Microsoft's redistributable loader, found beside the program at run time,
// and the environment it creates.
#pragma once

#include <filesystem>

#include "common/result.h"
#include "platform/win32/shell/webview2_api.h"
#include "platform/win32/system/com.h"

namespace qm::win32 {

inline constexpr wchar_t kWebView2LoaderFile[] = L"WebView2Loader.dll";

// Gives the calling thread the single-threaded COM apartment that WebView2 needs. Fails with a
// sentence when COM cannot start, or when the thread already lives in the multithreaded apartment.
Status enter_single_threaded_apartment();

// Loads WebView2Loader.dll from `folder` and finds CreateCoreWebView2EnvironmentWithOptions.
// The library stays loaded until the process ends.
Result<webview2::CreateEnvironmentWithOptions> load_webview2_loader(
    const std::filesystem::path& folder);

// Creates the WebView2 environment with its user data under `user_data_folder`, running this
// thread's messages until the runtime answers (at most `wait`).
Result<ComRef<webview2::ICoreWebView2Environment>> create_webview2_environment(
    webview2::CreateEnvironmentWithOptions create, const std::filesystem::path& user_data_folder,
    DWORD wait_millis = 60'000);

}  // namespace qm::win32
