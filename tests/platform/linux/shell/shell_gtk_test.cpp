// The GTK shell with a real WebKitGTK page, under the test display.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "app_config/asset_table.h"
#include "app_config/content_security_policy.h"
#include "common/json.h"
#include "platform/linux/shell/bridge_script.h"
#include "platform/linux/shell/page_scheme.h"
#include "platform/sha256.h"
#include "shell_harness.h"
#include "x11_fake_keys.h"

// After the test framework: Xlib's macros would clash with its names.
#include <X11/keysym.h>

namespace qm::test {
namespace {

// Expected answers are compared as JSON values, so spacing and escapes in the literals do not
// matter.
Json parse(const char* text) {
  return Json::parse(text);
}

// `body` becomes the script that the page runs, while `head` goes into the HTML itself. The policy
// test uses `head` to place inline script and style there.
TestSite probe_site(const std::string& body, const std::string& head = "") {
  return TestSite({{"/index.html", probe_index(head)}, {"/probe.js", probe_script(body)}});
}

// Answers from within the command handler. Handlers that answer later copy the responder pointer
// instead.
void answer(CommandRequest& request, Reply reply) {
  request.responder->respond(std::move(reply));
}

// Every handler here answers in a different way, and the page gathers all answers into one object,
// so a single report at the end carries the whole result.
TEST(GtkShell, InvokeRequestsGetEveryKindOfAnswer) {
  ScriptedHooks hooks;
  hooks.commands["echo"] = [](Shell&, CommandRequest& r) { answer(r, Reply::value(r.args)); };
  hooks.commands["fails"] = [](Shell&, CommandRequest& r) {
    answer(r, Reply::error("Nothing was typed."));
  };
  hooks.commands["bytes"] = [](Shell&, CommandRequest& r) {
    answer(r, Reply::bytes({0, 1, 2, 255}));
  };
  // The handler returns before there is an answer. The thread captures its own copy of the
  // responder pointer, because the request is just a reference that belongs to the handler's call.
  hooks.commands["from_thread"] = [&hooks](Shell&, CommandRequest& r) {
    hooks.in_thread([responder = r.responder] { responder->respond(Reply::value("later")); });
  };
  // The first answer settles the request; the second one must not reach the page.
  hooks.commands["twice"] = [](Shell&, CommandRequest& r) {
    answer(r, Reply::value("first"));
    answer(r, Reply::value("second"));
  };
  // Four posts are dropped: one that is no JSON, one without an id, one of an unknown type and one
  // with id 0. Request 500 has a usable id but no command, so it can be answered with an error; it
  // is entered in `pending` by hand because it does not go through `invoke`. The last echo shows
  // that the channel survived all of them.
  const auto site = probe_site(R"JS(
    const r = { label: q.label };
    r.echo = strip(await invoke("echo", { text: "h\u00e9llo", n: [1, 2] }));
    r.fails = strip(await invoke("fails"));
    r.bytes = strip(await invoke("bytes"));
    r.thread = strip(await invoke("from_thread"));
    r.twice = strip(await invoke("twice"));
    r.unknown = strip(await invoke("no_such_command"));
    r.caseDiffers = strip(await invoke("Echo"));
    r.trailingBlank = strip(await invoke("echo "));
    // Dropped without an answer; the channel goes on working.
    q.post("not json");
    q.post(JSON.stringify({ t: "invoke", cmd: "echo" }));
    q.post(JSON.stringify({ t: "nonsense", id: 99, cmd: "echo" }));
    q.post(JSON.stringify({ t: "invoke", id: 0, cmd: "echo" }));
    r.noCommand = strip(await new Promise((resolve) => {
      pending.set(500, resolve);
      send({ t: "invoke", id: 500 });
    }));
    r.after = strip(await invoke("echo", { still: true }));
    r.strays = strays;
    await report({ r, done: true });
  )JS");

  EXPECT_EQ(run_shell(site, hooks), 0);

  const auto reports = hooks.reports();
  // The lines below index the first report, so a wrong count has to stop the test here.
  ASSERT_EQ(reports.size(), 1u);
  const Json& r = reports[0]["r"];
  EXPECT_EQ(r["label"], "main");
  EXPECT_EQ(r["echo"], parse(R"({"ok":true,"value":{"text":"héllo","n":[1,2]}})"));
  EXPECT_EQ(r["fails"], parse(R"({"ok":false,"error":"Nothing was typed."})"));
  // Bytes travel as base64: 0, 1, 2 become "AAEC", and the single byte 255 left over becomes
  // "/w==", padded to four characters.
  EXPECT_EQ(r["bytes"], parse(R"({"ok":true,"bytes":"AAEC/w=="})"));
  EXPECT_EQ(r["thread"], parse(R"({"ok":true,"value":"later"})"));
  EXPECT_EQ(r["twice"], parse(R"({"ok":true,"value":"first"})"));
  EXPECT_EQ(r["unknown"], parse(R"({"ok":false,"error":"Command no_such_command not found"})"));
  // Command names match exactly. "Echo" differs in case and "echo " in its trailing blank, which
  // is why the next sentence has two spaces before "not".
  EXPECT_EQ(r["caseDiffers"], parse(R"({"ok":false,"error":"Command Echo not found"})"));
  EXPECT_EQ(r["trailingBlank"], parse(R"({"ok":false,"error":"Command echo  not found"})"));
  EXPECT_EQ(r["noCommand"], parse(R"({"ok":false,"error":"The request names no command."})"));
  EXPECT_EQ(r["after"], parse(R"({"ok":true,"value":{"still":true}})"));
  // Neither the second answer to "twice" nor a reply to one of the dropped posts turned up.
  EXPECT_EQ(r["strays"], Json::array());
  for (const auto& label : hooks.invoked_from()) EXPECT_EQ(label, "main");
}

// Both windows load the same page, which branches on its label. Main walks through the operations
// it may use; update tries several that it may not, and some that it may. The two reports can
// arrive in either order, so the checks pick their branch by label.
TEST(GtkShell, ShellOperationsFollowEachWindowsGrants) {
  ScriptedHooks hooks;
  // The run has to last until both windows have reported, so the second report ends it and neither
  // page marks its own as done.
  hooks.on_report = [&hooks](Shell& app, const Json&) {
    if (hooks.reports().size() == 2) app.exit(0);
  };
  // Moving and resizing take effect some time after the call is answered. `until` therefore reads
  // again up to 200 times, 20 ms apart, which makes about 4 s. If the wanted value never comes it
  // returns the last reading, so a failure shows the real position or size.
  const auto site = probe_site(R"JS(
    async function until(read, wanted) {
      for (let i = 0; i < 200; i++) {
        const got = await read();
        if (JSON.stringify(got) === JSON.stringify(wanted)) return got;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      return await read();
    }
    const value = async (op, args) => strip(await shell(op, args)).value;
    const r = {};
    if (q.label === "main") {
      r.innerSize = await value("innerSize");
      r.isDecorated = await value("isDecorated");
      r.isAlwaysOnTop = await value("isAlwaysOnTop");
      r.isResizable = await value("isResizable");
      r.isVisible = await value("isVisible");
      r.title = await value("title");
      r.scaleFactor = await value("scaleFactor");
      r.monitors = await value("availableMonitors");
      r.primary = await value("primaryMonitor");
      r.setPosition = strip(await shell("setPosition", { x: 40, y: 50 }));
      r.moved = await until(() => value("outerPosition"), { x: 40, y: 50 });
      r.movedEvent = (await waitForEvent("shell:moved")).payload;
      r.badArgs = strip(await shell("setSize", { width: "wide", height: 3 }));
      r.unknown = strip(await shell("fly"));
      r.drag = strip(await shell("startDragging"));
      r.clipboardWrite = strip(await shell("clipboardWriteText", { text: "kopie \u2713" }));
      r.clipboardRead = strip(await shell("clipboardReadText"));
      r.onTopOff = strip(await shell("setAlwaysOnTop", { value: false }));
      r.isAlwaysOnTopAfter = await value("isAlwaysOnTop");
      r.shortcut = strip(await shell("shortcutRegister", { shortcut: "Ctrl+Shift+Space" }));
      r.setSize = strip(await shell("setSize", { width: 600, height: 80, logical: true }));
      r.resized = await until(() => value("innerSize"), { width: 600, height: 80 });
    } else {
      r.setPosition = strip(await shell("setPosition", { x: 1, y: 1 }));
      r.minimize = strip(await shell("minimize"));
      r.setDecorations = strip(await shell("setDecorations", { value: true }));
      r.clipboardRead = strip(await shell("clipboardReadText"));
      r.setSize = strip(await shell("setSize", { width: 500, height: 200 }));
      r.resized = await until(() => value("innerSize"), { width: 500, height: 200 });
      r.isResizable = await value("isResizable");
      r.title = await value("title");
    }
    await report({ label: q.label, r });
  )JS");

  auto update = test_window("update");
  update.resizable = false;  // a fixed window still takes the sizes it is given
  EXPECT_EQ(run_shell(site, hooks, {test_window("main"), update}), 0);

  const auto reports = hooks.reports();
  ASSERT_EQ(reports.size(), 2u);
  for (const auto& report : reports) {
    const Json& r = report["r"];
    if (report["label"] == "main") {
      // Read before the page asks for 600 by 80, so this is still the size the window opened with.
      EXPECT_EQ(r["innerSize"], parse(R"({"width":652,"height":92})"));
      EXPECT_EQ(r["isDecorated"], false);
      EXPECT_EQ(r["isAlwaysOnTop"], true);
      EXPECT_EQ(r["isResizable"], true);
      EXPECT_EQ(r["isVisible"], true);
      EXPECT_EQ(r["title"], "Quillomead");
      EXPECT_EQ(r["scaleFactor"], 1);
      // The first monitor is indexed below, so an empty list has to stop the test.
      ASSERT_TRUE(r["monitors"].is_array());
      ASSERT_FALSE(r["monitors"].empty());
      const Json& monitor = r["monitors"][0];
      // Names and sizes depend on the display in use, so the test asks for the keys and for
      // positive sizes, not for exact values.
      for (const auto* key : {"name", "position", "size", "workArea", "scaleFactor"}) {
        EXPECT_TRUE(monitor.contains(key)) << key;
      }
      EXPECT_GT(monitor["size"]["width"].get<int>(), 0);
      EXPECT_GT(monitor["workArea"]["size"]["height"].get<int>(), 0);
      // An X display need not have a primary monitor, so null is accepted.
      EXPECT_TRUE(r["primary"].is_null() || r["primary"].contains("workArea"));
      EXPECT_EQ(r["setPosition"], parse(R"({"ok":true,"value":null})"));
      EXPECT_EQ(r["moved"], parse(R"({"x":40,"y":50})"));
      EXPECT_EQ(r["movedEvent"], parse(R"({"x":40,"y":50})"));
      // The height of 3 is a valid number, so the sentence names the width, which was sent as
      // text.
      EXPECT_EQ(
          r["badArgs"],
          parse(
              R"({"ok":false,"error":"The shell operation \"setSize\" needs a number \"width\"."})"));
      EXPECT_EQ(r["unknown"], parse(R"({"ok":false,"error":"Unknown shell operation \"fly\"."})"));
      // No mouse button is pressed in this test. Just the failure is checked, not its wording.
      EXPECT_EQ(r["drag"]["ok"], false);
      EXPECT_EQ(r["clipboardWrite"], parse(R"({"ok":true,"value":null})"));
      // The check mark lies outside Latin-1, so the round trip also shows that the clipboard text
      // keeps its full Unicode range.
      EXPECT_EQ(r["clipboardRead"], parse(R"({"ok":true,"value":"kopie ✓"})"));
      EXPECT_EQ(r["onTopOff"], parse(R"({"ok":true,"value":null})"));
      // It was true at the start, so this shows that the call changed the window and did not
      // merely succeed.
      EXPECT_EQ(r["isAlwaysOnTopAfter"], false);
      EXPECT_EQ(r["shortcut"], parse(R"({"ok":true,"value":null})"));
      EXPECT_EQ(r["setSize"], parse(R"({"ok":true,"value":null})"));
      EXPECT_EQ(r["resized"], parse(R"({"width":600,"height":80})"));
    } else {
      EXPECT_EQ(report["label"], "update");
      // A refusal names both the window and the operation, and it comes back as an ordinary error
      // answer, so the page can carry on with its next call.
      EXPECT_EQ(
          r["setPosition"],
          parse(R"({"ok":false,"error":"The window \"update\" is not allowed to setPosition."})"));
      EXPECT_EQ(
          r["minimize"],
          parse(R"({"ok":false,"error":"The window \"update\" is not allowed to minimize."})"));
      EXPECT_EQ(
          r["setDecorations"],
          parse(
              R"({"ok":false,"error":"The window \"update\" is not allowed to setDecorations."})"));
      EXPECT_EQ(
          r["clipboardRead"],
          parse(
              R"({"ok":false,"error":"The window \"update\" is not allowed to clipboardReadText."})"));
      // `setSize` is granted to this window, unlike the operations above.
      EXPECT_EQ(r["setSize"], parse(R"({"ok":true,"value":null})"));
      EXPECT_EQ(r["resized"], parse(R"({"width":500,"height":200})"));
      // Taking a new size has not turned the fixed window into a resizable one.
      EXPECT_EQ(r["isResizable"], false);
      EXPECT_EQ(r["title"], "Quillomead");
    }
  }
}

// Two windows receive a broadcast, an event for one of them and a closing broadcast. Each page
// then reports its full list of events, so an event too many, one too few or a wrong order all
// show up.
TEST(GtkShell, EventsReachEveryWindowOrTheOneNamed) {
  ScriptedHooks hooks;
  // Guards `ready` and `to_nowhere`, which the command handler, the sending thread and the test
  // itself share.
  std::mutex mutex;
  int ready = 0;
  Status to_nowhere;
  hooks.commands["ready"] = [&](Shell& app, CommandRequest& r) {
    answer(r, Reply::value(nullptr));
    std::lock_guard lock(mutex);
    // The first page to get here starts nothing. Sending begins with the second, when both pages
    // are known to be listening.
    if (++ready < 2) return;
    hooks.in_thread([&app, &to_nowhere, &mutex] {
      app.emit("hello", Json{{"n", 1}});
      (void)app.emit_to("update", "only-update", Json{{"n", 2}});
      // An unknown label gives an error in the returned status. The status is kept for the end of
      // the test, when the run is over.
      const Status missing = app.emit_to("nowhere", "lost", nullptr);
      {
        std::lock_guard lock(mutex);
        to_nowhere = missing;
      }
      // This goes last on purpose. The pages report after "finish", and the run ends after both
      // reports, so the earlier events and the stored status are in place by then.
      app.emit("finish", nullptr);
    });
  };
  hooks.on_report = [&hooks](Shell& app, const Json&) {
    if (hooks.reports().size() == 2) app.exit(0);
  };
  const auto site = probe_site(R"JS(
    await invoke("ready");
    await waitForEvent("finish");
    await report({ label: q.label, events });
  )JS");

  EXPECT_EQ(run_shell(site, hooks, {test_window("main"), test_window("update")}), 0);

  const auto reports = hooks.reports();
  ASSERT_EQ(reports.size(), 2u);
  for (const auto& report : reports) {
    if (report["label"] == "main") {
      // Main sees the two broadcasts but not "only-update".
      EXPECT_EQ(report["events"], parse(R"([{"t":"event","event":"hello","payload":{"n":1}},)"
                                        R"({"t":"event","event":"finish","payload":null}])"));
    } else {
      // The event meant for this window stands between the two broadcasts, in the order it was
      // sent.
      EXPECT_EQ(report["events"], parse(R"([{"t":"event","event":"hello","payload":{"n":1}},)"
                                        R"({"t":"event","event":"only-update","payload":{"n":2}},)"
                                        R"({"t":"event","event":"finish","payload":null}])"));
    }
  }
  std::lock_guard lock(mutex);
  ASSERT_FALSE(to_nowhere.ok());
  EXPECT_EQ(to_nowhere.error().message, "There is no window labelled \"nowhere\".");
}

// FNV-1a over the bytes, as the page computes it.
std::uint32_t digest(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t hash = 2166136261u;
  // The unsigned product wraps at 32 bits. The page gets the same number with `Math.imul` and `>>>
  // 0`, which turns the signed result back into an unsigned one.
  for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
  return hash;
}

// `size` bytes of every value, in an order of their own for each size.
std::vector<std::uint8_t> byte_pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // The size is the seed, so the handler and the expected list can each build the same bytes
  // without sharing them.
  auto state = static_cast<std::uint32_t>(size);
  for (auto& byte : bytes) {
    // The state wraps at 32 bits, and its top eight bits become the byte, because the low bits of
    // such a sequence repeat after few steps. For size 1 the state becomes 1015568748, whose top
    // byte is 60.
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

TEST(GtkShell, MessagesOfEverySizeArriveWholeAndInOrder) {
  // Texts that a string literal must escape, and large messages: the page's own bridge receives
  // each one as it was sent, in the order it was sent, around byte answers of several sizes.
  const std::vector<Json> texts{
      "it's",
      R"(back\slash \' \\ \")",
      R"("quoted")",
      "line\nbreak\r\ttab",
      "\xe2\x80\xa8 separators \xe2\x80\xa9",
      "h\xc3\xa9llo \xf0\x9f\x99\x82",
      "cut \xff bytes",
      "</script><!-- ${x} `",
      std::string(300000, '\'') + "\\" + std::string(300000, 'x'),
  };
  // Sizes 1, 2 and 3 cover the three base64 endings: two padding signs, one and none. The last is
  // one byte more than 4 MiB.
  const std::vector<std::size_t> sizes{1, 2, 3, 4 * 1024 * 1024 + 1};
  ScriptedHooks hooks;
  // One call sends the nine texts, the byte answer and then a marker with the size, all without
  // waiting in between. That mixes events and an answer in one stream whose order can be checked.
  hooks.commands["burst"] = [&texts](Shell& app, CommandRequest& r) {
    const auto size = r.args["size"].get<std::size_t>();
    for (const auto& text : texts) app.emit("piece", text);
    answer(r, Reply::bytes(byte_pattern(size)));
    app.emit("piece", Json{{"after", size}});
  };
  // Built in the order in which the page should see things: per size nine texts, the bytes and the
  // marker. That is 11 entries for each size and 44 in all.
  Json expected = Json::array();
  std::string sizes_literal;
  for (const std::size_t size : sizes) {
    // Bytes that are not UTF-8 arrive replaced, as the JSON writer replaces them.
    for (const auto& text : texts) expected.push_back(Json::parse(dump_json(text)));
    // The page does not send the bytes back, just their count and digest. It would give -1 as the
    // count if the answer were not a `Uint8Array`.
    expected.push_back(Json{{"bytes", size}, {"digest", digest(byte_pattern(size))}});
    expected.push_back(Json{{"after", size}});
    // The text ends as "1,2,3,4194305,"; a trailing comma adds no element to a JavaScript array.
    sizes_literal += std::to_string(size) + ",";
  }
  // The program's own assets form the base and two paths are replaced, so the page can import the
  // real bridge module. The page waits for the last marker before it reports, because that event
  // follows the final byte answer.
  const TestSite site(embedded_assets(),
                      {{"/index.html", probe_index()},
                       {"/probe.js", probe_script("const sizes = [" + sizes_literal + "];" + R"JS(
    const { createBridge } = await import("/assets/host/bridge.js");
    const bridge = createBridge(q);
    const seen = [];
    let lastArrived = () => {};
    const last = new Promise((resolve) => { lastArrived = resolve; });
    await bridge.listen("piece", (e) => {
      seen.push(e.payload);
      if (e.payload?.after === sizes[sizes.length - 1]) lastArrived();
    });
    for (const size of sizes) {
      const bytes = await bridge.invoke("burst", { size });
      let hash = 2166136261;
      for (const byte of bytes) hash = Math.imul(hash ^ byte, 16777619) >>> 0;
      seen.push({ bytes: bytes instanceof Uint8Array ? bytes.length : -1, digest: hash });
    }
    await last;
    await bridge.invoke("report", { seen, done: true });
  )JS")}});

  EXPECT_EQ(run_shell(site, hooks), 0);

  const auto reports = hooks.reports();
  ASSERT_EQ(reports.size(), 1u);
  const Json& seen = reports[0]["seen"];
  // One of the texts is 600001 characters long, so the failure message is cut.
  ASSERT_EQ(seen.size(), expected.size()) << seen.dump().substr(0, 400);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(seen[i], expected[i]) << "message " << i << ": " << seen[i].dump().substr(0, 80);
  }
}

TEST(GtkShell, ClosingTheUpdateWindowLeavesMainRunning) {
  ScriptedHooks hooks;
  // Main hears that update is gone through this event. It reports after that, so its report proves
  // that it still runs and talks to the program once the other window is destroyed.
  hooks.on_window_event = [](Shell& app, std::string_view label, WindowEventKind kind) {
    if (kind == WindowEventKind::Destroyed && label == "update") {
      (void)app.emit_to("main", "update-gone", nullptr);
    }
  };
  int ready = 0;
  hooks.commands["ready"] = [&ready](Shell& app, CommandRequest& r) {
    answer(r, Reply::value(nullptr));
    if (++ready == 2) (void)app.emit_to("update", "go", nullptr);
  };
  // Events reach a page only once it listens: both pages say so before anything is sent.
  const auto site = probe_site(R"JS(
    await invoke("ready");
    if (q.label === "update") {
      await waitForEvent("go");
      await shell("close");
    } else {
      await waitForEvent("update-gone");
      await report({ stillHere: true });
      await shell("close");
    }
  )JS");

  EXPECT_EQ(run_shell(site, hooks, {test_window("main"), test_window("update")}), 0);

  // Update closes first, and main closes itself after its report. The order shows that the first
  // close did not take main along.
  EXPECT_EQ(hooks.destroyed_windows(), (std::vector<std::string>{"update", "main"}));
  ASSERT_EQ(hooks.reports().size(), 1u);
  // Two windows closed, yet the exit hook ran once.
  EXPECT_EQ(hooks.exit_calls(), 1);
  EXPECT_TRUE(hooks.exit_ran_on_main_thread());
}

TEST(GtkShell, ClosingMainEndsTheRunOnceTheLastWindowIsGone) {
  ScriptedHooks hooks;
  // Stays -1 if main's Destroyed event never comes, which keeps that case apart from update being
  // closed already.
  int update_open_when_main_went = -1;
  hooks.on_window_event = [&](Shell& app, std::string_view label, WindowEventKind kind) {
    if (kind == WindowEventKind::Destroyed && label == "main") {
      // The answer is read before `close_window` on the next line can change it. That call closes
      // the last window, without which the run would not end here.
      update_open_when_main_went = app.has_window("update") ? 1 : 0;
      (void)app.close_window("update");
    }
  };
  int ready = 0;
  hooks.commands["ready"] = [&](Shell& app, CommandRequest& r) {
    answer(r, Reply::value(nullptr));
    // Main waits for this event, so update has loaded its page and is open when main closes.
    if (++ready == 2) (void)app.emit_to("main", "both-ready", nullptr);
  };
  const auto site = probe_site(R"JS(
    await invoke("ready");
    if (q.label === "main") {
      await waitForEvent("both-ready");
      await shell("close");
    }
  )JS");

  EXPECT_EQ(run_shell(site, hooks, {test_window("main"), test_window("update")}), 0);

  EXPECT_EQ(update_open_when_main_went, 1);
  // The reverse of the previous test: main goes first and update follows from within main's event.
  EXPECT_EQ(hooks.destroyed_windows(), (std::vector<std::string>{"main", "update"}));
  EXPECT_EQ(hooks.exit_calls(), 1);
  EXPECT_TRUE(hooks.exit_ran_on_main_thread());
}

TEST(GtkShell, ExitFromAnyThreadEndsTheRunWithItsCode) {
  ScriptedHooks hooks;
  // The command is answered first, then another thread asks for the exit, so the code has to
  // travel from that thread to the loop's return value.
  hooks.commands["quit"] = [&hooks](Shell& app, CommandRequest& r) {
    answer(r, Reply::value(nullptr));
    hooks.in_thread([&app] { app.exit(7); });
  };
  // The page sends no report, so the run can end through `exit` alone.
  const auto site = probe_site(R"JS(await invoke("quit");)JS");

  EXPECT_EQ(run_shell(site, hooks), 7);

  EXPECT_EQ(hooks.exit_calls(), 1);
  EXPECT_TRUE(hooks.exit_ran_on_main_thread());
  EXPECT_TRUE(hooks.destroyed_windows().empty());  // no window events after the loop ends

  // The handle outlives the run: every call answers at once, from any thread.
  Shell& app = *hooks.shell();
  // Runs on the test's thread and then on a second one. The ASSERT inside leaves just the lambda,
  // which is possible because it returns nothing; it guards the reading of the error on the next
  // line.
  const auto check = [&app] {
    EXPECT_FALSE(app.has_window("main"));
    const Status created = app.create_window(test_window("late"));
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().message, "The program is closing.");
    EXPECT_FALSE(app.close_window("main").ok());
    EXPECT_FALSE(app.native_window_handle("main").ok());
    EXPECT_FALSE(app.outer_rect("main"));
    EXPECT_FALSE(app.emit_to("main", "late", nullptr).ok());
    // `emit` and `exit` give no status to look at. What counts is that both return although no
    // loop is left to serve them.
    app.emit("late", nullptr);
    app.exit(3);
  };
  check();
  std::thread other(check);
  // The lambda refers to local variables of the test, so the thread must end before they do.
  other.join();
}

TEST(GtkShell, WindowsOpenAndAnswerFromAnyThread) {
  ScriptedHooks hooks;
  // Guards `seen`, which the setup hook and the worker thread both fill.
  std::mutex mutex;
  Json seen = Json::object();
  hooks.on_setup = [&](Shell& app) {
    // On the main thread itself the calls run at once.
    const auto rect = app.outer_rect("main");
    std::lock_guard lock(mutex);
    // Two numbers in braces make a JSON array, such as [652,92]. With no rectangle the entry is
    // null, which then fails the comparison and does not crash.
    seen["setupRect"] = rect ? Json{rect->width, rect->height} : Json(nullptr);
  };
  hooks.commands["open"] = [&](Shell& app, CommandRequest& r) {
    hooks.in_thread([&app, &mutex, &seen, responder = r.responder] {
      // The size differs from main's 652 by 92, so the rectangle read back shows that this
      // definition was used.
      WindowDefinition prompt = test_window("update");
      prompt.width = 420;
      prompt.height = 300;
      prompt.always_on_top = false;
      const Status first = app.create_window(prompt);
      // The label is taken by now, so the same definition has to be refused with a sentence.
      const Status again = app.create_window(prompt);
      const auto main_handle = app.native_window_handle("main");
      const auto update_handle = app.native_window_handle("update");
      const auto rect = app.outer_rect("update");
      const auto scale = app.scale_factor("main");
      const auto monitors = app.monitors();
      {
        std::lock_guard lock(mutex);
        seen["first"] = first.ok();
        seen["again"] = again.ok() ? "" : again.error().message;
        seen["hasUpdate"] = app.has_window("update");
        // A handle counts when it was returned without an error and is not zero. The two must also
        // differ, or both labels would lead to the same window.
        seen["handles"] = main_handle.ok() && update_handle.ok() && *main_handle != 0 &&
                          *update_handle != 0 && *main_handle != *update_handle;
        seen["updateRect"] = rect ? Json{rect->width, rect->height} : Json(nullptr);
        seen["scale"] = scale ? Json(*scale) : Json(nullptr);
        seen["monitors"] = monitors.size();
        seen["missingHandle"] = app.native_window_handle("nowhere").ok();
        seen["onTop"] = app.set_always_on_top("update", true).ok();
      }
      responder->respond(Reply::value(nullptr));
    });
  };
  // Main's page just opens the second window. The report comes from that window's page, which
  // shows that a window created from another thread loads and runs it.
  const auto site = probe_site(R"JS(
    if (q.label === "main") {
      await invoke("open");
    } else {
      await report({ label: q.label, done: true });
    }
  )JS");

  EXPECT_EQ(run_shell(site, hooks), 0);

  std::lock_guard lock(mutex);
  EXPECT_EQ(seen["setupRect"], parse("[652,92]"));
  EXPECT_EQ(seen["first"], true);
  EXPECT_EQ(seen["again"], "A window labelled \"update\" already exists.");
  EXPECT_EQ(seen["hasUpdate"], true);
  EXPECT_EQ(seen["handles"], true);
  EXPECT_EQ(seen["updateRect"], parse("[420,300]"));
  EXPECT_EQ(seen["scale"], 1.0);
  EXPECT_GE(seen["monitors"].get<int>(), 1);
  EXPECT_EQ(seen["missingHandle"], false);
  EXPECT_EQ(seen["onTop"], true);
  ASSERT_EQ(hooks.reports().size(), 1u);
  EXPECT_EQ(hooks.reports()[0]["label"], "update");
}

TEST(GtkShell, HtmlIsServedUnderThePagePolicy) {
  ScriptedHooks hooks;
  // The body margin is 7 pixels because browsers use 8 by default, so the value can come from the
  // inline style alone. The eval call is wrapped in a try block, since the policy makes it throw.
  const auto site = probe_site(R"JS(
    let evalBlocked = false;
    try { (0, eval)("1"); } catch (e) { evalBlocked = true; }
    await report({
      inlineScriptRan: window.inlineScriptRan === true,
      inlineStyleApplied: getComputedStyle(document.body).marginTop === "7px",
      evalBlocked,
      done: true,
    });
  )JS",
                               "<script>window.inlineScriptRan = true;</script>"
                               "<style>body { margin: 7px; }</style>");

  EXPECT_EQ(run_shell(site, hooks), 0);

  ASSERT_EQ(hooks.reports().size(), 1u);
  // The policy stops inline script and eval but lets inline style through, while the page's own
  // script file runs: it wrote this report.
  EXPECT_EQ(
      hooks.reports()[0],
      parse(
          R"({"inlineScriptRan":false,"inlineStyleApplied":true,"evalBlocked":true,"done":true})"));
}

// The bridge script contains the window's label, so its text and therefore its hash differ from
// window to window. A policy with the other window's hash would block the script.
TEST(GtkShell, EachWindowsHtmlNamesTheHashOfItsOwnBridgeScript) {
  ScriptedHooks hooks;
  hooks.on_report = [&hooks](Shell& app, const Json&) {
    if (hooks.reports().size() == 2) app.exit(0);
  };
  // A page cannot read the headers it was loaded with, so it fetches its own address again and
  // takes the policy from that response.
  const auto site = probe_site(R"JS(
    const served = await fetch("/index.html");
    await report({ label: q.label, policy: served.headers.get("Content-Security-Policy") });
  )JS");

  EXPECT_EQ(run_shell(site, hooks, {test_window("main"), test_window("update")}), 0);

  const auto reports = hooks.reports();
  ASSERT_EQ(reports.size(), 2u);
  for (const auto& report : reports) {
    // The expected policy is built anew from the label in the report. Any change to the script's
    // text thus changes both sides together.
    const std::string script = gtk::bridge_script(report["label"].get<std::string>());
    const auto digest =
        sha256({reinterpret_cast<const std::uint8_t*>(script.data()), script.size()});
    EXPECT_EQ(report["policy"], add_script_sources(content_security_policy(gtk::kIpcOrigin),
                                                   {script_hash_source(digest)}))
        << report["label"];
  }
}

TEST(GtkShell, TheEmbeddedPageLoadsFromTheTable) {
  const auto index = embedded_assets().find("/index.html");
  ASSERT_TRUE(index);
  // The match results below hold iterators into this string, so it has to outlive them.
  const std::string html(index->bytes.begin(), index->bytes.end());
  std::smatch module;
  ASSERT_TRUE(
      std::regex_search(html, module, std::regex(R"re(<script type="module" src="([^"]+)")re")));
  std::smatch title;
  ASSERT_TRUE(std::regex_search(html, title, std::regex("<title>([^<]*)</title>")));
  const std::regex stylesheet(R"re(rel="stylesheet")re");
  // Counts the stylesheet links in the HTML, to compare with the number of sheets that the page
  // has really loaded.
  const auto sheets = std::distance(std::sregex_iterator(html.begin(), html.end(), stylesheet),
                                    std::sregex_iterator());

  // The page's own module script is replaced by the probe; everything else is the program's.
  ScriptedHooks hooks;
  // The first capture group is the path of the module script, and the probe is served under that
  // path. It waits for the load event, so the stylesheets are in. Reading `cssRules` throws for a
  // sheet the page may not read, so each sheet counted is a readable one.
  const TestSite site(embedded_assets(), {{module[1].str(), probe_script(R"JS(
    await new Promise((resolve) => {
      if (document.readyState === "complete") resolve(); else addEventListener("load", resolve);
    });
    await report({
      title: document.title,
      address: location.href,
      sheets: [...document.styleSheets].filter((s) => s.cssRules.length >= 0).length,
      done: true,
    });
  )JS")}});

  EXPECT_EQ(run_shell(site, hooks), 0);

  const auto reports = hooks.reports();
  ASSERT_EQ(reports.size(), 1u);
  const Json& r = reports[0];
  EXPECT_EQ(r["title"], title[1].str());
  EXPECT_EQ(r["address"], "quillomead://localhost/index.html");
  EXPECT_EQ(r["sheets"], sheets);
}

TEST(GtkShell, AnswersToAnEarlierPageAreNotDelivered) {
  ScriptedHooks hooks;
  // Keeps the responders beyond their handlers' calls: entry 0 belongs to the first page, entry 1
  // to the second.
  std::vector<std::shared_ptr<Responder>> held;
  hooks.commands["hold"] = [&held](Shell&, CommandRequest& r) { held.push_back(r.responder); };
  hooks.commands["reloading"] = [](Shell&, CommandRequest& r) { answer(r, Reply::value(nullptr)); };
  // Waits until the second page has reported and both requests are held. The stale answer is sent
  // first, so if it were delivered it would reach the page ahead of the fresh one.
  hooks.on_report = [&held](Shell&, const Json& report) {
    if (report.value("phase", "") != "second" || held.size() != 2) return;
    held[0]->respond(Reply::value("stale"));  // asked by the first page, which is gone
    held[1]->respond(Reply::value("fresh"));
  };
  // The first page does not wait for "hold", which gets no answer yet. It does wait for
  // "reloading", sent after it, so the first request has arrived before the page is replaced.
  const auto site = probe_site(R"JS(
    if (location.search !== "?second") {
      invoke("hold");
      await invoke("reloading");
      location.replace("/index.html?second");
    } else {
      const held = invoke("hold");
      await report({ phase: "second" });
      const got = strip(await held);
      await report({ got, strays, done: true });
    }
  )JS");

  EXPECT_EQ(run_shell(site, hooks), 0);

  const auto reports = hooks.reports();
  ASSERT_EQ(reports.size(), 2u);
  // The first report just announces the second page; the result is in the second report.
  EXPECT_EQ(reports[1]["got"], parse(R"({"ok":true,"value":"fresh"})"));
  EXPECT_EQ(reports[1]["strays"], Json::array());
}

TEST(GtkShell, MessagesFromAnotherOriginAreDropped) {
  ScriptedHooks hooks;
  // The page moves to a blob document whose address starts with "blob:", so it is not one of the
  // program's pages. Its script posts a complete report marked as done, then goes back to the real
  // page. If that message were accepted, its report would be recorded ahead of the real one.
  TestSite site({{"/index.html", probe_index()},
                 {"/probe.js", probe_script(R"JS(
    if (location.search === "?back") {
      await report({ from: "our page", done: true });
    } else {
      const foreign = new Blob(
        ['<!doctype html><script src="quillomead://localhost/foreign.js"></script>'],
        { type: "text/html" });
      location.href = URL.createObjectURL(foreign);
    }
  )JS")},
                 {"/foreign.js", R"JS(
    window.__QUILLOMEAD__.post(JSON.stringify(
      { t: "invoke", id: 1, cmd: "report", args: { from: "another origin", done: true } }));
    location.href = "quillomead://localhost/index.html?back";
  )JS"}});

  EXPECT_EQ(run_shell(site, hooks), 0);

  // One report in all, and it comes from the program's page: the foreign message left no trace.
  ASSERT_EQ(hooks.reports().size(), 1u);
  EXPECT_EQ(hooks.reports()[0]["from"], "our page");
}

TEST(GtkShell, HotkeysReachThePageThatRegisteredThem) {
  ScriptedHooks hooks;
  FakeKeys keys;
  ASSERT_TRUE(keys.ok());
  // The keys are tapped on another thread, so the handler returns at once and the main loop is
  // free to receive the key events.
  hooks.commands["press"] = [&hooks, &keys](Shell&, CommandRequest& r) {
    hooks.in_thread([responder = r.responder, &keys] {
      // On Linux "CommandOrControl" means Control, so these three keys are the combination that
      // the page registers.
      keys.tap({XK_Control_L, XK_Alt_L, XK_k});
      responder->respond(Reply::value(nullptr));
    });
  };
  hooks.on_report = [&hooks](Shell& app, const Json&) {
    if (hooks.reports().size() == 2) app.exit(0);
  };
  // The answer to "press" and the two hotkey events can arrive in any order, so the page waits
  // until it has two events of that name. Each turn of the loop sleeps until another event wakes
  // it.
  const auto site = probe_site(R"JS(
    const r = {};
    const ask = async (op, args) => strip(await shell(op, args));
    if (q.label === "main") {
      r.register = await ask("shortcutRegister", { shortcut: "CommandOrControl+Alt+K" });
      r.again = await ask("shortcutRegister", { shortcut: "CommandOrControl+Alt+K" });
      r.registered = await ask("shortcutIsRegistered", { shortcut: "CommandOrControl+Alt+K" });
      r.noText = await ask("shortcutRegister", {});
      await invoke("press");
      while (events.filter((e) => e.event === "shortcut").length < 2) {
        await new Promise((wake) => eventWaiters.push(wake));
      }
      r.events = events.filter((e) => e.event === "shortcut").map((e) => e.payload);
      r.unregister = await ask("shortcutUnregister", { shortcut: "CommandOrControl+Alt+K" });
      r.registeredAfter = await ask("shortcutIsRegistered", { shortcut: "CommandOrControl+Alt+K" });
      r.unregisterAll = await ask("shortcutUnregisterAll");
    } else {
      r.register = await ask("shortcutRegister", { shortcut: "F12" });
    }
    await report({ label: q.label, r });
  )JS");

  EXPECT_EQ(run_shell(site, hooks, {test_window("main"), test_window("update")}), 0);

  const auto reports = hooks.reports();
  ASSERT_EQ(reports.size(), 2u);
  for (const auto& report : reports) {
    const Json& r = report["r"];
    if (report["label"] == "update") {
      EXPECT_EQ(
          r["register"],
          parse(
              R"({"ok":false,"error":"The window \"update\" is not allowed to shortcutRegister."})"));
      // The report from update holds this one refusal, so the checks below do not apply to it.
      continue;
    }
    EXPECT_EQ(r["register"], parse(R"({"ok":true,"value":null})"));
    EXPECT_EQ(
        r["again"],
        parse(
            R"({"ok":false,"error":"The shortcut \"CommandOrControl+Alt+K\" is already registered."})"));
    EXPECT_EQ(r["registered"], parse(R"({"ok":true,"value":true})"));
    // A request without a shortcut text must fail; its wording is left open.
    EXPECT_EQ(r["noText"]["ok"], false);
    // One tap gives one press and one release, both with the text exactly as the page registered
    // it.
    EXPECT_EQ(r["events"], parse(R"([{"shortcut":"CommandOrControl+Alt+K","state":"Pressed"},)"
                                 R"({"shortcut":"CommandOrControl+Alt+K","state":"Released"}])"));
    EXPECT_EQ(r["unregister"], parse(R"({"ok":true,"value":null})"));
    EXPECT_EQ(r["registeredAfter"], parse(R"({"ok":true,"value":false})"));
    // By now the hotkey has been removed, so this also shows that clearing an empty set succeeds.
    EXPECT_EQ(r["unregisterAll"], parse(R"({"ok":true,"value":null})"));
  }
}

}  // namespace
}  // namespace qm::test
