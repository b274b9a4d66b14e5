#include "platform/win32/shell/webview2_loader.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/process.h"
#include "support/win32_child_process.h"

namespace qm::win32 {
namespace {

TEST(WebView2Loader, AFolderWithoutTheLoaderFailsWithASentence) {
  const auto loaded = load_webview2_loader(test::own_folder() / L"no-such-folder");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().message,
            "The WebView2 loader (WebView2Loader.dll) could not be loaded from the program's "
            "folder (Windows error 126).");
}

TEST(WebView2Loader, TheRuntimesRefusalIsReportedWithItsCode) {
  const auto loaded = load_webview2_loader(test::own_folder() / L"stand-in");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  const auto environment = create_webview2_environment(loaded.value(), test::own_folder());
  ASSERT_FALSE(environment.ok());
  // The code is HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): 0x8007 marks a Win32 error and 2 is the
  // error itself.
  EXPECT_EQ(environment.error().message,
            "The Microsoft Edge WebView2 runtime could not be started (0x80070002).");
}

TEST(WebView2Loader, TheProgramFolderIsWhereThisProgramIs) {
  EXPECT_EQ(qm::program_folder(), test::own_folder());
}

TEST(WebView2Loader, OnlyASingleThreadedApartmentCanHostTheView) {
  std::thread([] {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    const Status entered = enter_single_threaded_apartment();
    ASSERT_FALSE(entered.ok()) << "a multithreaded main thread is no place for the view";
    EXPECT_EQ(entered.error().message,
              "COM on the main thread is already multithreaded; the WebView2 view needs a "
              "single-threaded apartment.");
    CoUninitialize();
  }).join();
  std::thread([] {
    EXPECT_TRUE(enter_single_threaded_apartment().ok());
    EXPECT_TRUE(enter_single_threaded_apartment().ok()) << "once there, again is fine";
    // Both entries succeeded and COM counts them, so each needs its own CoUninitialize.
    CoUninitialize();
    CoUninitialize();
  }).join();
}

}  // namespace
}  // namespace qm::win32
