/*
 * Tests how CommandSurface matches a command's name, checks its arguments and turns the outcome of
 * its body into a reply. Fixture builds a small table that covers the Sync, Pool and Task modes,
 * with bodies that return, throw or leave a trace in bodies_run. Its call method sends one request
 * and hands back the reply caught by the responder, and the tests compare that reply or the trace.
 */
#include "app/command_surface.h"

#include <gtest/gtest.h>

#include "support/capture_responder.h"

#include <condition_variable>
#include <future>
#include <stdexcept>

#include "driver/headless_shell.h"

namespace qm {
namespace {

using Capture = test::CaptureResponder;

struct Fixture {
  Runtime runtime{2, 4};
  HeadlessShell shell{[](const Json&) {}};
  std::vector<std::string> bodies_run;

  // The press_log body keeps a pointer to this fixture and the surface is given its runtime, so
  // the fixture must outlive the surface. The tests declare the fixture first for that reason.
  CommandSurface surface() {
    std::vector<CommandRow> rows;
    rows.push_back({"press_log",
                    {{"text", ArgType::String}},
                    CommandMode::Sync,
                    "",
                    [this](Shell&, const CommandArgs& a) {
                      bodies_run.push_back("press_log:" + a.string("text"));
                      return Reply::value(nullptr);
                    }});
    rows.push_back({"type_into_typing_target",
                    {{"text", ArgType::String}, {"pressEnter", ArgType::Boolean}},
                    CommandMode::Pool,
                    "Windows stopped responding. Nothing was typed.",
                    [](Shell&, const CommandArgs& a) -> Reply {
                      // One text makes the body throw and any other returns normally, so a single
                      // row serves both outcomes.
                      if (a.string("text") == "boom") throw std::runtime_error("broken");
                      return Reply::value(a.boolean("pressEnter"));
                    }});
    rows.push_back(
        {"synthesize_piper_speech",
         {{"text", ArgType::String}, {"rate", ArgType::Number}, {"voice", ArgType::String, true}},
         CommandMode::Task,
         "",
         [](Shell&, const CommandArgs& a) {
           return Reply::value(a.optional_string("voice").value_or("<none>"));
         }});
    // This row throws like the one above but has an empty fixed sentence, so the two show both
    // ways of reporting a failed body.
    rows.push_back(
        {"list_microphones", {}, CommandMode::Pool, "", [](Shell&, const CommandArgs&) -> Reply {
           throw std::runtime_error("gone");
         }});
    return CommandSurface(std::move(rows), runtime);
  }

  // Runs one request; nullopt when the name is not a command.
  std::optional<Reply> call(const CommandSurface& s, std::string name, Json args) {
    // The responder is shared with the request, so it can still be read here after the request has
    // been moved into invoke.
    auto capture = std::make_shared<Capture>();
    CommandRequest request{std::move(name), std::move(args), capture, "main"};
    if (!s.invoke(shell, std::move(request))) return std::nullopt;
    return capture->get();
  }
};

// Throws when the reply holds a value, so a command that wrongly succeeds fails the test at once.
std::string error_of(const Reply& reply) {
  return std::get<Error>(reply.body).message;
}

TEST(CommandSurface, NamesMatchByteForByte) {
  Fixture f;
  const auto s = f.surface();
  // The names differ from real ones by case, a trailing space or a missing ending, so they show
  // that nothing is trimmed, folded or completed. The first one is simply not in this table.
  for (const char* name : {"installed_piper_voices", "Press_log", "press_log ", "", "press"}) {
    EXPECT_FALSE(f.call(s, name, Json::object())) << name;
  }
  EXPECT_EQ(command_not_found_text("installed_piper_voices"),
            "Command installed_piper_voices not found");
  EXPECT_TRUE(f.bodies_run.empty());
}

TEST(CommandSurface, ArgumentErrorsNameTheFirstFailingKeyInTableOrder) {
  Fixture f;
  const auto s = f.surface();
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  // The cases cover a missing key, a null and wrong types. With only pressEnter given as "yes",
  // both arguments are bad, and text is named because it stands first in the row; once text is
  // valid, the check moves on to pressEnter. The last case shows that an optional argument still
  // has to have the right type when it is given.
  const Case cases[] = {
      {"press_log", Json::object(),
       "invalid args `text` for command `press_log`: command press_log missing required key text"},
      {"press_log", Json{{"text", nullptr}},
       "invalid args `text` for command `press_log`: invalid type: null, expected a string"},
      {"press_log", Json{{"text", 5}},
       "invalid args `text` for command `press_log`: invalid type: integer `5`, expected a string"},
      {"type_into_typing_target", Json{{"pressEnter", "yes"}},
       "invalid args `text` for command `type_into_typing_target`: command "
       "type_into_typing_target missing required key text"},
      {"type_into_typing_target", Json{{"text", "hi"}, {"pressEnter", "yes"}},
       "invalid args `pressEnter` for command `type_into_typing_target`: invalid type: string "
       "\"yes\", expected a boolean"},
      {"synthesize_piper_speech", Json{{"text", "hi"}, {"rate", true}},
       "invalid args `rate` for command `synthesize_piper_speech`: invalid type: boolean `true`, "
       "expected a number"},
      {"synthesize_piper_speech", Json{{"text", "hi"}, {"rate", 1}, {"voice", 3}},
       "invalid args `voice` for command `synthesize_piper_speech`: invalid type: integer `3`, "
       "expected a string"},
  };
  for (const auto& c : cases) {
    const auto reply = f.call(s, c.command, c.args);
    ASSERT_TRUE(reply);
    EXPECT_EQ(error_of(*reply), c.error);
  }
  EXPECT_TRUE(f.bodies_run.empty()) << "no body runs after an argument error";
}

TEST(CommandSurface, OptionalArgumentAbsentOrNullMeansNoValue) {
  Fixture f;
  const auto s = f.surface();
  // Both required arguments are present, so the three requests differ in voice alone: absent, null
  // and given.
  const Json base = {{"text", "hi"}, {"rate", 1.25}};
  Json with_null = base;
  with_null["voice"] = nullptr;
  Json with_voice = base;
  with_voice["voice"] = "x.onnx";
  EXPECT_EQ(std::get<Json>(f.call(s, "synthesize_piper_speech", base)->body), "<none>");
  EXPECT_EQ(std::get<Json>(f.call(s, "synthesize_piper_speech", with_null)->body), "<none>");
  EXPECT_EQ(std::get<Json>(f.call(s, "synthesize_piper_speech", with_voice)->body), "x.onnx");
}

TEST(CommandSurface, PoolBodyThatEndsAbnormallyAnswersItsFixedSentence) {
  Fixture f;
  const auto s = f.surface();
  // The comparison 0 == 1 yields the boolean false, which passes the argument check, so the error
  // comes from the body and not from the arguments.
  EXPECT_EQ(
      error_of(*f.call(s, "type_into_typing_target", {{"text", "boom"}, {"pressEnter", 0 == 1}})),
      "Windows stopped responding. Nothing was typed.");
  // The same surface serves a normal request after the failure, so a body that throws does not
  // disable its command.
  EXPECT_EQ(std::get<Json>(
                f.call(s, "type_into_typing_target", {{"text", "ok"}, {"pressEnter", true}})->body),
            true);
  // Without a fixed sentence the runtime's own description is answered.
  EXPECT_EQ(error_of(*f.call(s, "list_microphones", Json::object())),
            "The task for list_microphones failed: gone");
}

TEST(CommandSurface, SyncBodyRunsBeforeInvokeReturns) {
  Fixture f;
  const auto s = f.surface();
  auto capture = std::make_shared<Capture>();
  // The trace is read straight after invoke, without asking the responder for the reply first.
  // That is valid only because a Sync body has finished by the time invoke returns.
  ASSERT_TRUE(s.invoke(f.shell, {"press_log", Json{{"text", "a"}}, capture, "main"}));
  EXPECT_EQ(f.bodies_run, std::vector<std::string>{"press_log:a"});
}

}  // namespace
}  // namespace qm
