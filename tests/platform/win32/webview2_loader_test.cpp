/*
 * Covers the loader's failures in order, first a DLL that cannot be found and then one that loads
 * but whose export refuses, and checks that the program folder matches the test's own.
 */
#include "platform/win32/webview2_loader.h"

#include <gtest/gtest.h>

#include "child_process.h"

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
  // Loading must succeed here, so that the refusal below can only come from creating the
  // environment.
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  const auto environment = create_webview2_environment(loaded.value(), test::own_folder());
  ASSERT_FALSE(environment.ok());
  EXPECT_EQ(environment.error().message,
            "The Microsoft Edge WebView2 runtime could not be started (0x80070002).");
}

TEST(WebView2Loader, TheProgramFolderIsWhereThisProgramIs) {
  EXPECT_EQ(program_folder(), test::own_folder());
}

}  // namespace
}  // namespace qm::win32
