// Stands in for WebView2Loader.dll in tests: the one export the program looks up, answering the
// failure a machine without the WebView2 runtime gives.
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR /*browser_folder*/, PCWSTR /*user_data_folder*/,
                                             void* /*options*/, void* /*handler*/) {
  return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}
