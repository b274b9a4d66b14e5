/*
 * Sends shell operations by name to a window that records them, and compares the answers and the
 * recorded calls. run() passes a window label, an operation and its arguments to run_shell_op with
 * the program's grants, and collects the reply. value_of() and error_of() then unpack it and also
 * insist on exactly one answer. The tests cover grants, argument checks, the scaling of logical
 * pixels and the JSON shape of queries. The recorded calls matter as much as the replies, because
 * a refused operation must leave no call behind.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "page_host/shell_ops.h"

namespace qm {
namespace {

// Records what each operation asked of the window, and answers fixed facts.
class RecordingWindow final : public ShellOpTarget {
 public:
  // One line of text per call, in order. Queries and clipboard calls are not recorded, so an empty
  // list does not rule those out.
  std::vector<std::string> calls;
  double scale = 2.0;
  // No value stands for a clipboard without text, which is read as null and not as an empty
  // string.
  std::optional<std::string> clipboard;
  // Starts as success; a test sets it to see an error of the window passed on.
  Status failure;  // what actions and setters answer

  Status act(WindowAction action) override {
    // Enumerators are recorded by number, so the texts in the tests depend on their order in the
    // enum: closing is "act 0".
    calls.push_back("act " + std::to_string(static_cast<int>(action)));
    return failure;
  }
  Status set_switch(WindowSwitch which, bool on) override {
    calls.push_back("switch " + std::to_string(static_cast<int>(which)) + (on ? " on" : " off"));
    return failure;
  }
  Status set_outer_position(PixelPoint p) override {
    calls.push_back("position " + std::to_string(p.x) + "," + std::to_string(p.y));
    return failure;
  }
  Status set_inner_size(PixelSize s) override {
    calls.push_back("size " + std::to_string(s.width) + "x" + std::to_string(s.height));
    return failure;
  }
  Status set_shape(const std::vector<Rect>& boxes) override {
    // A shape without boxes is recorded as the bare word, which tells it from a call that was not
    // made.
    std::string text = "shape";
    for (const auto& b : boxes) {
      text += " " + std::to_string(b.x) + "," + std::to_string(b.y) + " " +
              std::to_string(b.width) + "x" + std::to_string(b.height);
    }
    calls.push_back(text);
    return failure;
  }
  double scale_factor() override { return scale; }
  // The rectangles differ in each number, so a query that reads the wrong one gives a wrong
  // answer.
  Rect inner_rect() override { return {10, 20, 652, 92}; }
  Rect outer_rect() override { return {8, 4, 656, 112}; }
  PixelPoint cursor_position() override { return {300, 400}; }
  // One flag is true and the rest are false, so a query wired to the wrong flag shows up.
  bool flag(WindowFlag which) override { return which == WindowFlag::AlwaysOnTop; }
  std::string title() override { return "Quillomead"; }
  std::optional<Monitor> current_monitor() override { return monitor(); }
  // No primary monitor, to see that the page gets null for it.
  std::optional<Monitor> primary_monitor() override { return std::nullopt; }
  std::vector<Monitor> available_monitors() override { return {monitor(), monitor()}; }
  void clipboard_read_text(ReplyCallback answer) override {
    answer(Reply::value(clipboard ? Json(*clipboard) : Json(nullptr)));
  }
  Status clipboard_write_text(const std::string& text) override {
    clipboard = text;
    return {};
  }
  void hotkey(HotkeyOp op, const std::string& hotkey, ReplyCallback answer) override {
    // The text is empty for an operation on all hotkeys, which leaves a space at the end of the
    // record: "shortcut 3 ".
    calls.push_back("shortcut " + std::to_string(static_cast<int>(op)) + " " + hotkey);
    answer(Reply::value(nullptr));
  }

  static Monitor monitor() { return {"Screen 1", {0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 2.0}; }
};

// Counts the answers as well as keeping the last one, since a second answer would otherwise hide
// the first.
struct Outcome {
  int answers = 0;
  std::optional<Reply> reply;
};

// The callback writes to a local by reference, so it must be called before run_shell_op returns;
// the recording window answers in the call itself. Braces with nothing in them pass a JSON null as
// args, not an empty object.
Outcome run(std::string_view label, std::string_view op, const Json& args,
            RecordingWindow& window) {
  Outcome outcome;
  run_shell_op(CommandGrants::for_program(), label, op, args, window, [&](Reply reply) {
    ++outcome.answers;
    outcome.reply = std::move(reply);
  });
  return outcome;
}

Json value_of(const Outcome& outcome) {
  EXPECT_EQ(outcome.answers, 1);
  if (!outcome.reply || !outcome.reply->ok()) {
    // The failure has to be added by hand: the null returned below equals the value that many
    // operations answer, and the comparison in the test would pass.
    ADD_FAILURE() << "not a value";
    return nullptr;
  }
  return std::get<Json>(outcome.reply->body);
}

std::string error_of(const Outcome& outcome) {
  EXPECT_EQ(outcome.answers, 1);
  if (!outcome.reply || outcome.reply->ok()) {
    // Checked before the get, which throws when the reply holds a value instead of an error.
    ADD_FAILURE() << "not an error";
    return {};
  }
  return std::get<Error>(outcome.reply->body).message;
}

// Three refusals are told apart: a window without the grant for an operation, a label without
// grants for it, and a name that is no operation. Names match exactly, so "SetSize" is unknown
// even to "main".
TEST(ShellOps, RefusedAndUnknownOperationsDoNothing) {
  RecordingWindow window;
  EXPECT_EQ(error_of(run("update", "setPosition", {{"x", 1}, {"y", 1}}, window)),
            "The window \"update\" is not allowed to setPosition.");
  EXPECT_EQ(error_of(run("update", "minimize", {}, window)),
            "The window \"update\" is not allowed to minimize.");
  EXPECT_EQ(error_of(run("update", "setDecorations", {{"value", true}}, window)),
            "The window \"update\" is not allowed to setDecorations.");
  EXPECT_EQ(error_of(run("update", "clipboardReadText", {}, window)),
            "The window \"update\" is not allowed to clipboardReadText.");
  EXPECT_EQ(error_of(run("other", "innerSize", {}, window)),
            "The window \"other\" is not allowed to innerSize.");
  EXPECT_EQ(error_of(run("main", "fly", {}, window)), "Unknown shell operation \"fly\".");
  EXPECT_EQ(error_of(run("main", "SetSize", {{"width", 1}, {"height", 1}}, window)),
            "Unknown shell operation \"SetSize\".");
  EXPECT_TRUE(window.calls.empty());
}

TEST(ShellOps, ActionsReachTheWindow) {
  struct Case {
    std::string op;
    WindowAction action;
  };
  const std::vector<Case> cases = {
      {"close", WindowAction::Close},
      {"minimize", WindowAction::Minimize},
      {"show", WindowAction::Show},
      {"setFocus", WindowAction::SetFocus},
      {"unmaximize", WindowAction::Unmaximize},
      {"startDragging", WindowAction::StartDragging},
  };
  // A new window for each case, so calls[0] belongs to the operation under test.
  for (const auto& c : cases) {
    RecordingWindow window;
    EXPECT_EQ(value_of(run("main", c.op, {}, window)), nullptr) << c.op;
    ASSERT_EQ(window.calls.size(), 1u) << c.op;
    EXPECT_EQ(window.calls[0], "act " + std::to_string(static_cast<int>(c.action))) << c.op;
  }
  // The other window has few grants, but closing itself is one of them.
  RecordingWindow update;
  EXPECT_EQ(value_of(run("update", "close", {}, update)), nullptr);
  EXPECT_EQ(update.calls, std::vector<std::string>{"act 0"});
}

// The window's own sentence is passed on unchanged, without the name of the operation in front.
TEST(ShellOps, AFailingWindowAnswersItsSentence) {
  RecordingWindow window;
  window.failure = fail("There is no window labelled \"main\".");
  EXPECT_EQ(error_of(run("main", "show", {}, window)), "There is no window labelled \"main\".");
  EXPECT_EQ(error_of(run("main", "setSize", {{"width", 5}, {"height", 5}}, window)),
            "There is no window labelled \"main\".");
}

TEST(ShellOps, SwitchesTakeABooleanValue) {
  RecordingWindow window;
  EXPECT_EQ(value_of(run("main", "setAlwaysOnTop", {{"value", false}}, window)), nullptr);
  EXPECT_EQ(value_of(run("main", "setDecorations", {{"value", true}}, window)), nullptr);
  EXPECT_EQ(value_of(run("main", "setShadow", {{"value", false}}, window)), nullptr);
  EXPECT_EQ(value_of(run("main", "setResizable", {{"value", true}}, window)), nullptr);
  EXPECT_EQ(value_of(run("main", "setVisibleOnAllWorkspaces", {{"value", true}}, window)), nullptr);
  // The numbers are those of the switches in their enum, in the order of the calls above.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"switch 1 off", "switch 2 on", "switch 3 off",
                                                    "switch 0 on", "switch 4 on"}));
  // Nothing is converted: the string "true", the number 1, a missing member and null args are all
  // refused. The count of five below shows that none of them reached the window.
  for (const Json& args : {Json::object(), Json{{"value", "true"}}, Json{{"value", 1}}, Json()}) {
    EXPECT_EQ(error_of(run("main", "setAlwaysOnTop", args, window)),
              "The shell operation \"setAlwaysOnTop\" needs a boolean \"value\".")
        << args;
  }
  EXPECT_EQ(window.calls.size(), 5u);
}

TEST(ShellOps, SizesAndPositionsArePhysicalUnlessLogical) {
  struct Case {
    std::string op;
    Json args;
    std::string call;
  };
  // Logical values are multiplied by the window's scale of 2.0 and then rounded: 652 becomes 1304,
  // 100.4 becomes 200.8 and then 201, and 35.5 becomes 71. A null "logical" counts as false.
  // Positions may be negative.
  const std::vector<Case> cases = {
      {"setSize", {{"width", 652}, {"height", 92}}, "size 652x92"},
      {"setSize", {{"width", 652}, {"height", 92}, {"logical", false}}, "size 652x92"},
      {"setSize", {{"width", 652}, {"height", 92}, {"logical", nullptr}}, "size 652x92"},
      {"setSize", {{"width", 652}, {"height", 92}, {"logical", true}}, "size 1304x184"},
      {"setSize", {{"width", 100.4}, {"height", 1}, {"logical", true}}, "size 201x2"},
      {"setPosition", {{"x", -20}, {"y", 35}}, "position -20,35"},
      {"setPosition", {{"x", -20}, {"y", 35.5}, {"logical", true}}, "position -40,71"},
  };
  for (const auto& c : cases) {
    RecordingWindow window;
    EXPECT_EQ(value_of(run("main", c.op, c.args, window)), nullptr) << c.args;
    EXPECT_EQ(window.calls, std::vector<std::string>{c.call}) << c.args;
  }
  RecordingWindow update;
  EXPECT_EQ(value_of(run("update", "setSize", {{"width", 420}, {"height", 300}}, update)), nullptr);
  EXPECT_EQ(update.calls, std::vector<std::string>{"size 420x300"});
}

TEST(ShellOps, BadGeometryArgumentsAreRefusedWithASentence) {
  struct Case {
    std::string op;
    Json args;
    std::string error;
  };
  // Missing or wrongly typed values are named before any range is looked at, and the width is
  // reported ahead of the height. A size of 0 is refused. The 6e5 is a logical value, 1.2e6
  // physical pixels at scale 2.0. An array as args counts as having no members.
  const std::vector<Case> cases = {
      {"setSize", {{"height", 5}}, "The shell operation \"setSize\" needs a number \"width\"."},
      {"setSize",
       {{"width", "5"}, {"height", 5}},
       "The shell operation \"setSize\" needs a number \"width\"."},
      {"setSize", {{"width", 5}}, "The shell operation \"setSize\" needs a number \"height\"."},
      {"setSize",
       {{"width", 5}, {"height", 5}, {"logical", "yes"}},
       "The shell operation \"setSize\" needs a boolean \"logical\"."},
      {"setSize",
       {{"width", 0}, {"height", 5}},
       "The shell operation \"setSize\" got \"width\" out of range."},
      {"setSize",
       {{"width", 5}, {"height", -5}},
       "The shell operation \"setSize\" got \"height\" out of range."},
      {"setSize",
       {{"width", 1e300}, {"height", 5}},
       "The shell operation \"setSize\" got \"width\" out of range."},
      {"setPosition",
       {{"x", 1}, {"y", 6e5}, {"logical", true}},
       "The shell operation \"setPosition\" got \"y\" out of range."},
      {"setPosition",
       {{"x", -1e7}, {"y", 0}},
       "The shell operation \"setPosition\" got \"x\" out of range."},
      {"setPosition", Json::array({1, 2}),
       "The shell operation \"setPosition\" needs a number \"x\"."},
  };
  for (const auto& c : cases) {
    RecordingWindow window;
    EXPECT_EQ(error_of(run("main", c.op, c.args, window)), c.error) << c.args;
    // A refused operation must not reach the window with half of its values.
    EXPECT_TRUE(window.calls.empty()) << c.args;
  }
}

// Everything is asked as "update", which shows that this window may query what it may not change.
TEST(ShellOps, QueriesAnswerThePageShapes) {
  RecordingWindow window;
  EXPECT_EQ(value_of(run("update", "scaleFactor", {}, window)), 2.0);
  EXPECT_EQ(value_of(run("update", "innerSize", {}, window)),
            Json::parse(R"({"width":652,"height":92})"));
  EXPECT_EQ(value_of(run("update", "outerSize", {}, window)),
            Json::parse(R"({"width":656,"height":112})"));
  EXPECT_EQ(value_of(run("update", "innerPosition", {}, window)),
            Json::parse(R"({"x":10,"y":20})"));
  EXPECT_EQ(value_of(run("update", "outerPosition", {}, window)), Json::parse(R"({"x":8,"y":4})"));
  EXPECT_EQ(value_of(run("update", "cursorPosition", {}, window)),
            Json::parse(R"({"x":300,"y":400})"));
  EXPECT_EQ(value_of(run("update", "isAlwaysOnTop", {}, window)), true);
  for (const auto* op :
       {"isMinimized", "isMaximized", "isFocused", "isVisible", "isDecorated", "isResizable"}) {
    EXPECT_EQ(value_of(run("update", op, {}, window)), false) << op;
  }
  EXPECT_EQ(value_of(run("update", "title", {}, window)), "Quillomead");
  const Json monitor = Json::parse(
      R"({"name":"Screen 1","position":{"x":0,"y":0},"size":{"width":2560,"height":1440},)"
      R"("workArea":{"position":{"x":0,"y":0},"size":{"width":2560,"height":1400}},"scaleFactor":2.0})");
  // Compared as text, so the order of the members and the form "2.0" of the scale count too. The
  // value comparison of the monitor list below does not look at the number's form.
  EXPECT_EQ(dump_json(value_of(run("update", "currentMonitor", {}, window))), dump_json(monitor));
  EXPECT_EQ(value_of(run("update", "primaryMonitor", {}, window)), nullptr);
  EXPECT_EQ(value_of(run("update", "availableMonitors", {}, window)),
            Json::array({monitor, monitor}));
  EXPECT_TRUE(window.calls.empty());
}

TEST(ShellOps, ClipboardTextRoundTrip) {
  RecordingWindow window;
  EXPECT_EQ(value_of(run("main", "clipboardReadText", {}, window)), nullptr);
  EXPECT_EQ(value_of(run("main", "clipboardWriteText", {{"text", "héllo"}}, window)), nullptr);
  EXPECT_EQ(value_of(run("main", "clipboardReadText", {}, window)), "héllo");
  // A write without text is refused and leaves the clipboard as it was, as the last check shows.
  EXPECT_EQ(error_of(run("main", "clipboardWriteText", {}, window)),
            "The shell operation \"clipboardWriteText\" needs a string \"text\".");
  EXPECT_EQ(window.clipboard, "héllo");
}

TEST(ShellOps, HotkeyOperationsNameTheirHotkey) {
  RecordingWindow window;
  EXPECT_EQ(value_of(run("main", "shortcutRegister", {{"shortcut", "Ctrl+Shift+Space"}}, window)),
            nullptr);
  EXPECT_EQ(value_of(run("main", "shortcutUnregisterAll", {}, window)), nullptr);
  EXPECT_EQ(error_of(run("main", "shortcutIsRegistered", {}, window)),
            "The shell operation \"shortcutIsRegistered\" needs a string \"shortcut\".");
  // The refused request in between left no entry. Unregistering all needs no "shortcut", so its
  // text stays empty.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"shortcut 0 Ctrl+Shift+Space", "shortcut 3 "}));
}

TEST(ShellOps, TheShapeTakesBoxesInPhysicalOrLogicalPixels) {
  // Boxes are scaled first and rounded afterwards. The width 474.6 gives 949.2 and then 949 at
  // scale 2.0; rounding first would give 475 and then 950. A box of height 0 is passed on, unlike
  // a size of 0 in setSize, and an empty array is a valid shape of its own.
  RecordingWindow window;
  const Json boxes = Json::parse(R"([{"x":3,"y":3,"width":474.6,"height":40},
                                     {"x":-2,"y":47,"width":200,"height":0}])");
  EXPECT_EQ(value_of(run("main", "setShape", {{"boxes", boxes}}, window)), nullptr);
  EXPECT_EQ(value_of(run("main", "setShape", {{"boxes", boxes}, {"logical", true}}, window)),
            nullptr);
  EXPECT_EQ(value_of(run("main", "setShape", {{"boxes", Json::array()}}, window)), nullptr);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"shape 3,3 475x40 -2,47 200x0",
                                                    "shape 6,6 949x80 -4,94 400x0", "shape"}));
}

TEST(ShellOps, AShapeWithBadBoxesIsRefusedWhole) {
  const std::string missing = "The shell operation \"setShape\" needs an array \"boxes\".";
  const std::string range = "The shell operation \"setShape\" got \"boxes\" out of range.";
  // Harmless boxes, so the refusal can come from their number alone: 1025 are too many.
  Json too_many = Json::array();
  for (int i = 0; i < 1025; ++i)
    too_many.push_back({{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}});
  // One bad box refuses the shape, and the answer does not say which. A missing member, a string,
  // a box given as an array and a negative width all get the range sentence; the other one is for
  // a "boxes" that is no array.
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json::object(), missing},
      {{{"boxes", "all"}}, missing},
      {{{"boxes", Json::parse(R"([{"x":0,"y":0,"width":-1,"height":5}])")}}, range},
      {{{"boxes", Json::parse(R"([{"x":0,"y":0,"width":5}])")}}, range},
      {{{"boxes", Json::parse(R"([{"x":"0","y":0,"width":5,"height":5}])")}}, range},
      {{{"boxes", Json::parse(R"([{"x":0,"y":0,"width":1e300,"height":5}])")}}, range},
      {{{"boxes", Json::parse(R"([[0,0,5,5]])")}}, range},
      {{{"boxes", too_many}}, range},
  };
  for (const auto& [args, error] : cases) {
    RecordingWindow window;
    EXPECT_EQ(error_of(run("main", "setShape", args, window)), error) << args.dump();
    EXPECT_TRUE(window.calls.empty()) << args.dump();
  }
  RecordingWindow update;
  // The empty array is accepted from "main" above, so here it is the grant that is missing.
  EXPECT_EQ(error_of(run("update", "setShape", {{"boxes", Json::array()}}, update)),
            "The window \"update\" is not allowed to setShape.");
}

TEST(ShellOps, EveryKnownOperationHasAHandler) {
  // The list comes from the program itself, so an operation added there without a handler fails
  // here. The arguments are null, and operations that need some may answer with an error; just the
  // "Unknown" sentence is ruled out.
  for (const auto op : shell_operations()) {
    RecordingWindow window;
    const auto outcome = run("main", op, {}, window);
    EXPECT_EQ(outcome.answers, 1) << op;
    ASSERT_TRUE(outcome.reply) << op;
    if (!outcome.reply->ok()) {
      EXPECT_NE(std::get<Error>(outcome.reply->body).message,
                "Unknown shell operation \"" + std::string(op) + "\".");
    }
  }
}

}  // namespace
}  // namespace qm
