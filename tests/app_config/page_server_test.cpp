/*
 * Checks how a request path becomes a response: decoding, lookup with fallbacks, the policy and
 * the content type. The serving tests mostly share one small in-memory table. A path loses one
 * trailing slash, has its escapes decoded, and is then matched as it stands or with .html or
 * /index.html added; if nothing matches, the site's index is served when there is one. The type
 * tests call the type function directly, first with the extension deciding and then with the bytes
 * deciding.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_config/page_server.h"

namespace qm {
namespace {

// The span borrows the characters, so the text must outlive it. The tables in these tests are
// built from string literals, which last for the whole run.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text_of(std::span<const std::uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

constexpr std::string_view kPolicy = "default-src 'self'; script-src 'self' 'sha256-X'";

// Built on the first call and shared by the tests. /docs.html and /guide/index.html are the two
// ways in which a path without an extension finds a page, and the key with a space is reached
// through %20.
const AssetTable& site() {
  static const AssetTable table({
      {"/index.html", bytes_of("<!doctype html><p>index</p>")},
      {"/assets/style.css", bytes_of("p{color:red}")},
      {"/assets/main.js", bytes_of("export {};")},
      {"/docs.html", bytes_of("<!doctype html><p>docs</p>")},
      {"/guide/index.html", bytes_of("<!doctype html><p>guide</p>")},
      {"/a b.txt", bytes_of("spaced")},
  });
  return table;
}

TEST(DecodeRequestPath, DropsOneTrailingSlashThenDecodesEscapes) {
  // A % without two hex digits after it stays as text. In /%%41 the first % is kept and decoding
  // goes on with the next character, so %41 becomes A and the result is /%A. The NUL case gives
  // its length, 4, because a plain literal would end at the NUL.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"/", ""},
      {"//", "/"},
      {"/a/", "/a"},
      {"/a%2F", "/a/"},  // the slash is dropped before decoding, not after
      {"/%41%62c", "/Abc"},
      {"/a%20b", "/a b"},
      {"/%4", "/%4"},
      {"/%", "/%"},
      {"/%zz", "/%zz"},
      {"/%%41", "/%A"},
      {std::string("/x%00y"), std::string("/x\0y", 4)},
  };
  for (const auto& [raw, decoded] : cases) EXPECT_EQ(decode_request_path(raw), decoded) << raw;
}

TEST(ServePage, PathsFindTheirFileOrFallBackToIndex) {
  struct Case {
    std::string request;
    std::string served;
  };
  const std::vector<Case> cases = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/settings", "/index.html"},
      {"/settings/", "/index.html"},
      {"/assets/style.css", "/assets/style.css"},
      {"/assets/style.css/", "/assets/style.css"},
      {"/assets/main%2Ejs", "/assets/main.js"},
      {"/a%20b.txt", "/a b.txt"},
      {"/docs", "/docs.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/Assets/style.css", "/index.html"},  // paths are matched exactly
      // Paths that would climb out of a folder, or carry a NUL, are looked up as they are.
      {"/assets/../index.html", "/index.html"},
      {"/..%2F..%2Fetc%2Fpasswd", "/index.html"},
      {"/assets/style.css%00.js", "/index.html"},
      {"/%zz", "/index.html"},
  };
  for (const auto& c : cases) {
    const auto response = serve_page(site(), c.request, kPolicy);
    ASSERT_TRUE(response) << c.request;
    EXPECT_EQ(response->path, c.served) << c.request;
    // Each expected path is a key of site(), so the lookup can be dereferenced. Comparing with
    // that entry's bytes shows that the reported path and the body belong together.
    EXPECT_EQ(text_of(response->bytes), text_of(site().find(c.served)->bytes)) << c.request;
  }
}

// A response without a policy holds nullopt, not an empty string, so the two can be told apart.
TEST(ServePage, OnlyHtmlCarriesThePolicy) {
  const auto html = serve_page(site(), "/docs", kPolicy);
  ASSERT_TRUE(html);
  EXPECT_EQ(html->content_type, "text/html");
  EXPECT_EQ(html->content_security_policy, std::string(kPolicy));

  const auto css = serve_page(site(), "/assets/style.css", kPolicy);
  ASSERT_TRUE(css);
  EXPECT_EQ(css->content_type, "text/css");
  EXPECT_EQ(css->content_security_policy, std::nullopt);
  EXPECT_EQ(text_of(css->bytes), "p{color:red}");

  const auto script = serve_page(site(), "/assets/main.js", kPolicy);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->content_type, "text/javascript");
  EXPECT_EQ(script->content_security_policy, std::nullopt);
}

// The root path has no special case: it too is served through the index entry, so without one it
// finds nothing. An exact match still works.
TEST(ServePage, WithoutIndexAnUnknownPathIsNotFound) {
  const AssetTable no_index({{"/assets/style.css", bytes_of("p{}")}});
  EXPECT_FALSE(serve_page(no_index, "/", kPolicy));
  EXPECT_FALSE(serve_page(no_index, "/settings", kPolicy));
  EXPECT_TRUE(serve_page(no_index, "/assets/style.css", kPolicy));
}

TEST(ContentType, FollowsTheExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html"},
      {"/assets/index-B3nelU2c.js", "text/javascript"},
      {"/assets/module.mjs", "text/javascript"},
      {"/assets/index-C5Z7MXfu.css", "text/css"},
      {"/assets/InterVariable-DiVDrmQJ.woff2", "font/woff2"},
      {"/assets/old.woff", "font/woff"},
      {"/data/settings.json", "application/json"},
      {"/icon.svg", "image/svg+xml"},
      {"/icon.PNG", "image/png"},
      {"/photo.jpg", "image/jpeg"},
      {"/sounds/chime.wav", "audio/wav"},
      {"/favicon.ico", "image/x-icon"},
      {"/notes.txt", "text/plain"},
  };
  for (const auto& [path, type] : cases) {
    EXPECT_EQ(content_type_for(path, bytes_of("")), type) << path;
  }
}

TEST(ContentType, WithoutAKnownExtensionFollowsTheBytes) {
  // The first two entries give their length explicitly. The RIFF header contains NUL bytes, and
  // without the 16 the string would end before WAVE, which tells a sound file from other RIFF
  // data.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string("\x89PNG\r\n\x1a\n....", 12), "image/png"},
      {std::string("RIFF\x24\0\0\0WAVEfmt ", 16), "audio/wav"},
      {"wOF2....", "font/woff2"},
      {"  <!DOCTYPE html><p>", "text/html"},
      {"<html><body>", "text/html"},
      {"plain bytes", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [bytes, type] : cases) {
    // One path has no extension and the other has one that is not recognised; both must fall
    // through to the bytes. Leading spaces before the HTML doctype do not prevent a match, and
    // empty input gets the general binary type.
    EXPECT_EQ(content_type_for("/blob", bytes_of(bytes)), type) << bytes;
    EXPECT_EQ(content_type_for("/file.unknown", bytes_of(bytes)), type) << bytes;
  }
}

}  // namespace
}  // namespace qm
