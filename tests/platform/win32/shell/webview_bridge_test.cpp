/*
 * Pins down which URIs count as the app's own origin, and that the script built for the page
 * guards itself with that same origin.
 */
#include "platform/win32/shell/webview_bridge.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(WebViewBridge, OnlyDocumentsOfTheAppOriginCount) {
  EXPECT_TRUE(is_app_origin_uri("https://quillomead.localhost/index.html"));
  EXPECT_TRUE(is_app_origin_uri("https://quillomead.localhost"));
  // Each near miss breaks one part: a longer host, the wrong scheme, the origin only inside a
  // query, or nothing.
  for (const char* uri : {"https://quillomead.localhost.example.com/",
                          "http://quillomead.localhost/", "https://quillomead.localhostx/",
                          "https://example.com/?https://quillomead.localhost/", ""}) {
    EXPECT_FALSE(is_app_origin_uri(uri)) << uri;
  }
}

TEST(WebViewBridge, TheBridgeCarriesTheLabelAsAStringLiteral) {
  const std::string script = bridge_script("up\"date</script>");
  // The quote inside the label gains a backslash, so it cannot end the literal early.
  EXPECT_NE(script.find(R"(label: "up\"date</script>")"), std::string::npos) << script;
  EXPECT_NE(script.find("__QUILLOMEAD__"), std::string::npos);
  EXPECT_NE(script.find(R"(location.origin !== "https://quillomead.localhost")"),
            std::string::npos);
}

}  // namespace
}  // namespace qm
