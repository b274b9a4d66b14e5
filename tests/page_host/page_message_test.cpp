/*
 * Checks how text from a page becomes a request and how answers and events become text for it.
 * parse_page_message gives a variant: an invoke, a shell operation, a bad request that still has
 * an id to answer, or a dropped message with a reason. The tests follow that split, from
 * well-formed requests through nameless ones to text that cannot be answered. The reply and event
 * tests compare the exact JSON text, so member order counts there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_host/page_message.h"

namespace qm {
namespace {

TEST(PageMessage, ReadsInvokeRequests) {
  const auto message = parse_page_message(
      R"({"t":"invoke","id":7,"cmd":"press_log","args":{"text":"hi","n":[1,2]}})");
  // get_if gives null for another alternative, so the ASSERT below stops the test before the
  // pointer is used.
  const auto* invoke = std::get_if<PageInvoke>(&message);
  ASSERT_NE(invoke, nullptr);
  EXPECT_EQ(invoke->id, 7u);
  EXPECT_EQ(invoke->command, "press_log");
  EXPECT_EQ(invoke->args, Json::parse(R"({"text":"hi","n":[1,2]})"));
}

// The id here is 2^53 - 1, the largest that is accepted; one more is among the dropped messages
// further down.
TEST(PageMessage, ReadsShellRequests) {
  const auto message = parse_page_message(
      R"({"t":"shell","id":9007199254740991,"op":"setSize","args":{"width":3}})");
  const auto* shell = std::get_if<PageShellOp>(&message);
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->id, 9007199254740991u);
  EXPECT_EQ(shell->op, "setSize");
  EXPECT_EQ(shell->args, Json::parse(R"({"width":3})"));
}

// A command can read its args as an object even when the page sent none, because a missing member
// and a null both become {}.
TEST(PageMessage, MissingOrNullArgsAreAnEmptyObject) {
  for (const auto* text :
       {R"({"t":"invoke","id":1,"cmd":"x"})", R"({"t":"invoke","id":1,"cmd":"x","args":null})"}) {
    const auto message = parse_page_message(text);
    ASSERT_TRUE(std::holds_alternative<PageInvoke>(message)) << text;
    EXPECT_EQ(std::get<PageInvoke>(message).args, Json::object()) << text;
  }
  // Other args are passed on as they are, for the command's own argument check.
  const auto odd = parse_page_message(R"({"t":"invoke","id":1,"cmd":"x","args":[1]})");
  EXPECT_EQ(std::get<PageInvoke>(odd).args, Json::parse("[1]"));
}

// The id is usable in these cases, so the page can be told what is wrong rather than wait for an
// answer. In the last case a shell request carries "cmd", which does not stand in for "op".
TEST(PageMessage, RequestsWithAnIdButNoNameAreAnswered) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({"t":"invoke","id":3})", "The request names no command."},
      {R"({"t":"invoke","id":3,"cmd":12})", "The request names no command."},
      {R"({"t":"shell","id":3})", "The request names no shell operation."},
      {R"({"t":"shell","id":3,"op":null})", "The request names no shell operation."},
      {R"({"t":"shell","id":3,"cmd":"close"})", "The request names no shell operation."},
  };
  for (const auto& c : cases) {
    const auto message = parse_page_message(c.text);
    const auto* bad = std::get_if<PageBadRequest>(&message);
    ASSERT_NE(bad, nullptr) << c.text;
    EXPECT_EQ(bad->id, 3u);
    EXPECT_EQ(bad->error, c.error);
  }
}

// Covers broken JSON, roots that are not objects, ids that are missing or not whole numbers from 1
// to 2^53 - 1, and a "t" that is missing or unknown. The match on "t" is exact, so "Invoke" is
// dropped too.
TEST(PageMessage, MalformedMessagesAreDropped) {
  const std::vector<std::string> cases = {
      "",
      "not json",
      R"({"t":"invoke","id":1,"cmd":"x")",
      "[1,2]",
      "\"text\"",
      R"({"t":"invoke","cmd":"x"})",
      R"({"t":"invoke","id":"1","cmd":"x"})",
      R"({"t":"invoke","id":0,"cmd":"x"})",
      R"({"t":"invoke","id":-4,"cmd":"x"})",
      R"({"t":"invoke","id":1.5,"cmd":"x"})",
      R"({"t":"invoke","id":9007199254740992,"cmd":"x"})",
      R"({"id":1,"cmd":"x"})",
      R"({"t":"reply","id":1,"ok":true})",
      R"({"t":"Invoke","id":1,"cmd":"x"})",
      R"({"t":7,"id":1,"cmd":"x"})",
  };
  for (const auto& text : cases) {
    const auto message = parse_page_message(text);
    const auto* dropped = std::get_if<PageDropped>(&message);
    ASSERT_NE(dropped, nullptr) << text;
    EXPECT_FALSE(dropped->reason.empty()) << text;
  }
}

// The reason is compared as well, which tells the depth limit from an ordinary syntax error: these
// texts are valid JSON, with as many closing brackets as opening ones.
TEST(PageMessage, DeeplyNestedMessagesAreDroppedBeforeTheyAreParsed) {
  const auto invoke_with_args = [](std::size_t depth) {
    return R"({"t":"invoke","id":1,"cmd":"x","args":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
  };
  for (const std::size_t depth : {10'000u, 100'000u}) {
    const auto message = parse_page_message(invoke_with_args(depth));
    const auto* dropped = std::get_if<PageDropped>(&message);
    ASSERT_NE(dropped, nullptr) << depth;
    EXPECT_EQ(dropped->reason, "the message is nested too deeply");
  }
  // The message object itself is the first level; args may use all the others.
  const auto deepest = parse_page_message(invoke_with_args(kMaxJsonDepth - 1));
  const auto* invoke = std::get_if<PageInvoke>(&deepest);
  ASSERT_NE(invoke, nullptr);
  EXPECT_EQ(invoke->command, "x");
  EXPECT_TRUE(invoke->args.is_array());
  EXPECT_TRUE(
      std::holds_alternative<PageDropped>(parse_page_message(invoke_with_args(kMaxJsonDepth))));
}

// Members keep the order they were given in, "b" before "a" here. Bytes travel as Base64 under
// their own member, so the four bytes of RIFF become eight characters, two of them padding.
TEST(PageMessage, RepliesCarryValueBytesOrError) {
  EXPECT_EQ(reply_message(4, Reply::value(Json{{"b", 1}, {"a", 2}})),
            R"({"t":"reply","id":4,"ok":true,"value":{"b":1,"a":2}})");
  EXPECT_EQ(reply_message(5, Reply::value(nullptr)),
            R"({"t":"reply","id":5,"ok":true,"value":null})");
  EXPECT_EQ(reply_message(6, Reply::bytes({'R', 'I', 'F', 'F'})),
            R"({"t":"reply","id":6,"ok":true,"bytes":"UklGRg=="})");
  EXPECT_EQ(reply_message(7, Reply::error("Nothing was typed.")),
            R"({"t":"reply","id":7,"ok":false,"error":"Nothing was typed."})");
}

// The byte C3 opens a two-byte UTF-8 sequence that has no second byte here. The reply must still
// be valid JSON, or the page would get no readable answer to its request.
TEST(PageMessage, RepliesNeverFailOnBadText) {
  const std::string broken = "caf\xc3";
  const auto text = reply_message(8, Reply::error(broken));
  EXPECT_TRUE(parse_json(text)) << text;
}

// Events carry no id, since no request waits for them. A null payload is written out rather than
// left off, and "é" stays as it is instead of becoming an escape.
TEST(PageMessage, Events) {
  EXPECT_EQ(event_message("native-speech", Json{{"text", "hi"}, {"isFinal", false}}),
            R"({"t":"event","event":"native-speech","payload":{"text":"hi","isFinal":false}})");
  EXPECT_EQ(event_message("update-skip", nullptr),
            R"({"t":"event","event":"update-skip","payload":null})");
  EXPECT_EQ(event_message("native-speech", Json{{"text", "hé"}, {"isFinal", true}}),
            R"({"t":"event","event":"native-speech","payload":{"text":"hé","isFinal":true}})");
}

}  // namespace
}  // namespace qm
