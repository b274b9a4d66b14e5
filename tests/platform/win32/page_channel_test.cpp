/*
 * Fixes the text protocol between a page and the native side: which incoming JSON becomes a
 * request, and the exact text of replies and events going back. It also covers the checks around
 * the channel, namely which addresses belong to the app, what the injected script contains and
 * which shell operations a window may ask for. The functions are called with literals and their
 * results compared directly, so no test depends on another.
 */
#include "platform/win32/page_channel.h"
#include "app_config/grants.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(PageChannel, InvokeAndShellRequestsAreRead) {
  const auto invoke =
      parse_page_message(R"({"t":"invoke","id":7,"cmd":"press_log","args":{"text":"hi"}})");
  ASSERT_TRUE(std::holds_alternative<PageRequest>(invoke));
  const auto& request = std::get<PageRequest>(invoke);
  EXPECT_EQ(request.kind, PageRequest::Kind::Invoke);
  EXPECT_EQ(request.id, 7);
  EXPECT_EQ(request.name, "press_log");
  EXPECT_EQ(dump_json(request.args), R"({"text":"hi"})");

  // An invoke message names its command in "cmd" and a shell message its operation in "op"; both
  // end up in the request's name, and the kind tells them apart.
  const auto shell = parse_page_message(R"({"t":"shell","id":1,"op":"setSize"})");
  ASSERT_TRUE(std::holds_alternative<PageRequest>(shell));
  EXPECT_EQ(std::get<PageRequest>(shell).kind, PageRequest::Kind::Shell);
  EXPECT_EQ(std::get<PageRequest>(shell).name, "setSize");
  EXPECT_EQ(dump_json(std::get<PageRequest>(shell).args), "{}") << "absent args are an object";
}

TEST(PageChannel, MalformedMessagesAreDropped) {
  // Each text breaks one rule: it must be a JSON object with a known "t", a whole-number id of at
  // least 1, and a string under the key that fits its kind. So 0, -3, 1.5 and "1" all fail as ids,
  // and a shell message with "cmd" in place of "op" fails as well.
  for (const char* text :
       {"not json", "[1]", R"({"t":"invoke","cmd":"x"})", R"({"t":"invoke","id":"1","cmd":"x"})",
        R"({"t":"invoke","id":0,"cmd":"x"})", R"({"t":"invoke","id":-3,"cmd":"x"})",
        R"({"t":"invoke","id":1.5,"cmd":"x"})", R"({"t":"other","id":1,"cmd":"x"})",
        R"({"id":1,"cmd":"x"})", R"({"t":"invoke","id":1})",
        R"({"t":"shell","id":1,"cmd":"close"})", R"({"t":"invoke","id":1,"cmd":5})"}) {
    EXPECT_TRUE(std::holds_alternative<DroppedMessage>(parse_page_message(text))) << text;
  }
}

TEST(PageChannel, RepliesAndEventsHaveTheChannelsForm) {
  // The comparison is by text, so the order of the keys counts as well as their values.
  EXPECT_EQ(reply_message(3, Reply::value(Json{{"a", 1}})),
            R"({"t":"reply","id":3,"ok":true,"value":{"a":1}})");
  // A null result keeps its "value" key instead of leaving it out.
  EXPECT_EQ(reply_message(4, Reply::value(nullptr)),
            R"({"t":"reply","id":4,"ok":true,"value":null})");
  EXPECT_EQ(reply_message(5, Reply::error("Nothing was typed.")),
            R"({"t":"reply","id":5,"ok":false,"error":"Nothing was typed."})");
  // Bytes travel as base64: "RIF" becomes "UklG" and the single "F" left over becomes "Rg==",
  // padded to four characters.
  EXPECT_EQ(reply_message(6, Reply::bytes({'R', 'I', 'F', 'F'})),
            R"({"t":"reply","id":6,"ok":true,"bytes":"UklGRg=="})");
  // The accented letter goes out as plain UTF-8, not as an escape sequence.
  EXPECT_EQ(event_message("native-speech", Json{{"text", "hé"}, {"isFinal", true}}),
            R"({"t":"event","event":"native-speech","payload":{"text":"hé","isFinal":true}})");
}

TEST(PageChannel, OnlyDocumentsOfTheAppOriginCount) {
  EXPECT_TRUE(is_app_origin_uri("https://quillomead.localhost/index.html"));
  EXPECT_TRUE(is_app_origin_uri("https://quillomead.localhost"));
  // Near misses: the right host as the start of a longer one, the wrong scheme, one letter too
  // many, and the origin inside a query. A plain prefix comparison would let the first and third
  // through.
  for (const char* uri : {"https://quillomead.localhost.example.com/",
                          "http://quillomead.localhost/", "https://quillomead.localhostx/",
                          "https://example.com/?https://quillomead.localhost/", ""}) {
    EXPECT_FALSE(is_app_origin_uri(uri)) << uri;
  }
}

TEST(PageChannel, TheBridgeCarriesTheLabelAsAStringLiteral) {
  // The quote in the label has to be escaped or it would end the script's string early; the rest
  // of the label stays as it is.
  const std::string script = bridge_script("up\"date</script>");
  EXPECT_NE(script.find(R"(label: "up\"date</script>")"), std::string::npos) << script;
  EXPECT_NE(script.find("__QUILLOMEAD__"), std::string::npos);
  EXPECT_NE(script.find(R"(location.origin !== "https://quillomead.localhost")"),
            std::string::npos);
}

TEST(PageChannel, ShellOperationsAreCheckedAgainstTheWindowsGrants) {
  // A refusal without a value means that the operation is allowed.
  struct Case {
    const char* label;
    const char* op;
    std::optional<std::string> refusal;
  } const cases[] = {
      {"main", "setPosition", std::nullopt},
      {"main", "clipboardWriteText", std::nullopt},
      {"update", "setSize", std::nullopt},
      {"update", "close", std::nullopt},
      {"update", "scaleFactor", std::nullopt},
      {"update", "setPosition", "The window \"update\" is not allowed to setPosition."},
      {"update", "minimize", "The window \"update\" is not allowed to minimize."},
      {"update", "setDecorations", "The window \"update\" is not allowed to setDecorations."},
      {"update", "clipboardReadText", "The window \"update\" is not allowed to clipboardReadText."},
      {"other", "innerSize", std::nullopt},
      {"other", "setSize", "The window \"other\" is not allowed to setSize."},
      {"main", "fly", "Unknown shell operation \"fly\"."},
      {"main", "SetSize", "Unknown shell operation \"SetSize\"."},
  };
  // The unknown names are tried with "main" and must be reported as unknown, not as forbidden.
  // Names are compared with case, so "SetSize" is unknown although "setSize" exists.
  for (const auto& c : cases) {
    EXPECT_EQ(shell_operation_refusal(c.label, c.op), c.refusal) << c.label << " " << c.op;
  }
}

// Checks the two wordings by themselves, so a failure here points to the text and not to the
// grants.
TEST(PageChannel, RefusalsNameTheWindowAndTheOperation) {
  EXPECT_EQ(refused_operation_text("update", "setPosition"),
            "The window \"update\" is not allowed to setPosition.");
  EXPECT_EQ(unknown_operation_text("fly"), "Unknown shell operation \"fly\".");
}

}  // namespace
}  // namespace qm
