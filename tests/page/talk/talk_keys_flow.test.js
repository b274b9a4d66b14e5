import { test } from "node:test";
import assert from "node:assert/strict";

import { FakeReading } from "../support/fake_reading.js";
import {
  deferred,
  makeTalk,
  recordingTalk,
  speak,
  startTime,
  typedByTheCountdown,
} from "./scripted_host.js";

/** @param {Parameters<typeof makeTalk>[0]} options */
async function openedTalk(options) {
  const world = makeTalk(options);
  await world.talk.open();
  await world.timers.settle();
  return world;
}

/**
 * @param {import("./scripted_host.js").ScriptedHost} host
 * @param {string} shortcut
 * @param {"Pressed" | "Released"} state
 */
function key(host, shortcut, state) {
  host.emit("shortcut", { shortcut, state });
}

const talkKey = "CommandOrControl+Shift+Space";

test("the hotkeys are registered when the bar opens and again when they change", async () => {
  const { talk, host, timers, settings, statuses } = await openedTalk({
    settings: { talkHotkey: talkKey, readHotkey: "F8" },
  });
  assert.deepEqual(
    host.trace().filter((line) => line.startsWith("shortcut")),
    [
      "shortcutUnregisterAll",
      "shortcutUnregisterAll",
      'shortcutRegister {"shortcut":"CommandOrControl+Shift+Space"}',
      'shortcutRegister {"shortcut":"F8"}',
    ],
  );
  const from = host.calls.length;
  talk.settingsChanged();
  await timers.settle();
  assert.equal(host.calls.length, from, "unchanged hotkeys are left alone");
  settings.readHotkey = talkKey;
  talk.settingsChanged();
  await timers.settle();
  assert.equal(
    talk.snapshot().statusText,
    "Hotkey already in use by another app: CommandOrControl+Shift+Space. Pick another in Settings.",
  );
  assert.ok(statuses.includes(talk.snapshot().statusText));
  talk.dispose();
  await timers.settle();
  assert.equal(host.trace().at(-1), "shortcutUnregisterAll");
  assert.equal(host.registered.size, 0);
});

test("hotkeys held by other programs are named, talk hotkey first", async () => {
  const { talk } = await openedTalk({
    settings: { talkHotkey: "F9", readHotkey: "F8" },
    takenShortcuts: ["F8", "F9"],
  });
  assert.equal(
    talk.snapshot().statusText,
    "Hotkey already in use by another app: F9, F8. Pick another in Settings.",
  );
});

test("a refused hotkey stays named once the engine is ready after it", async () => {
  const cases = [
    { engine: "ready", status: "Hotkey already in use by another app: F8. Pick another in Settings." },
    { engine: "failed", status: "Speech engine failed to start: The helper is missing." },
  ];
  for (const { engine, status } of cases) {
    const prepared = deferred();
    const { talk, timers, statuses } = makeTalk({
      settings: { readHotkey: "F8" },
      takenShortcuts: ["F8"],
      answers: { prepare_native_dictation: () => prepared.promise },
    });
    const opened = talk.open();
    await timers.settle();
    assert.equal(talk.snapshot().statusText, "Hotkey already in use by another app: F8. Pick another in Settings.");
    if (engine === "ready") prepared.resolve(null);
    else prepared.reject("The helper is missing.");
    await opened;
    await timers.settle();
    assert.equal(talk.snapshot().statusText, status, engine);
    if (engine === "ready") assert.ok(statuses.includes("Ready — click into a text box, then press Talk"));
  }
});

test("push-to-talk: release after words finishes, release before words keeps listening", async () => {
  const cases = [
    {
      words: true,
      lines: [
        "hotkey down, state idle",
        "press starts the mic, state idle",
        "start done, state recording",
        "hotkey up, state recording",
        'finish, typed 2 words into "Untitled - Notepad"',
      ],
      state: "idle",
    },
    {
      words: false,
      lines: [
        "hotkey down, state idle",
        "press starts the mic, state idle",
        "start done, state recording",
        "hotkey up, state recording",
        "let go before any words, keeps listening, state recording",
      ],
      state: "recording",
    },
  ];
  for (const { words, lines, state } of cases) {
    const { talk, host, timers } = await openedTalk({ settings: { talkHotkey: talkKey } });
    key(host, talkKey, "Pressed");
    await timers.settle();
    await timers.advance(5000);
    assert.equal(talk.snapshot().countdownSeconds, 2, "held: the countdown stays full");
    assert.equal(talk.snapshot().talkState, "recording");
    if (words) speak(host, "held words", true);
    key(host, talkKey, "Released");
    await timers.advance(300);
    assert.deepEqual(host.pressLines(), lines);
    assert.equal(talk.snapshot().talkState, state);
    if (!words) {
      assert.equal(talk.snapshot().statusText, "Listening. Talk now, I type it when you pause.");
      await timers.advance(10100);
      assert.equal(
        talk.snapshot().statusText,
        "No words heard — stopped listening. Press Talk when ready.",
      );
    }
  }
});

test("push-to-talk while typing: the press is ignored with a flash, the release does nothing", async () => {
  const typing = deferred();
  const { talk, host, timers, flashes } = await recordingTalk({
    settings: { talkHotkey: talkKey },
  });
  host.answers.type_into_typing_target = () => typing.promise;
  speak(host, "words", true);
  talk.insertNow();
  await timers.advance(300);
  const from = host.calls.length;
  key(host, talkKey, "Pressed");
  key(host, talkKey, "Released");
  await timers.settle();
  assert.deepEqual(host.pressLines(from), [
    "hotkey down, state typing",
    "press ignored, state typing, starting already false",
    "hotkey up, state typing",
  ]);
  assert.equal(flashes(), 1);
  typing.resolve(null);
  await timers.settle();
  // The release came while typing: no key holds the next talk's countdown.
  assert.equal(await typedByTheCountdown({ talk, host, timers }, "next words"), "Next words ");
});

test("toggle: a press starts, the next press finishes, releases are not used", async () => {
  const { talk, host, timers } = await openedTalk({
    settings: { talkHotkey: "F9", talkHotkeyMode: "toggle" },
  });
  key(host, "F9", "Pressed");
  key(host, "F9", "Released");
  await timers.settle();
  assert.equal(talk.snapshot().talkState, "recording");
  speak(host, "toggled words", true);
  key(host, "F9", "Pressed");
  await timers.advance(300);
  assert.equal(talk.snapshot().talkState, "idle");
  assert.equal(host.last("type_into_typing_target")?.args.text, "Toggled words ");
  assert.deepEqual(host.pressLines(), [
    "press starts the mic, state idle",
    "start done, state recording",
    'finish, typed 2 words into "Untitled - Notepad"',
  ]);
});

test("changing the talk hotkey mode registers the hotkey again with the new release handling", async () => {
  const { talk, host, timers, settings } = await openedTalk({ settings: { talkHotkey: "F9" } });
  settings.talkHotkeyMode = "toggle";
  talk.settingsChanged();
  await timers.settle();
  assert.deepEqual(host.trace().slice(-3), [
    "shortcutUnregisterAll",
    "shortcutUnregisterAll",
    'shortcutRegister {"shortcut":"F9"}',
  ]);
  key(host, "F9", "Pressed");
  await timers.settle();
  key(host, "F9", "Released");
  await timers.settle();
  assert.equal(talk.snapshot().talkState, "recording");
  // A toggle press holds nothing: the countdown runs.
  assert.equal(await typedByTheCountdown({ talk, host, timers }, "toggled words"), "Toggled words ");
});

test("the read hotkey reads the selection", async () => {
  const reading = new FakeReading();
  const { host, timers } = await openedTalk({ settings: { readHotkey: "F8" }, reading });
  key(host, "F8", "Pressed");
  key(host, "F8", "Released");
  key(host, "F7", "Pressed");
  await timers.settle();
  assert.equal(reading.reads, 1);
});

test("the Copilot key: tap, hold and press during a talk", async () => {
  const cases = [
    {
      name: "a tap keeps listening",
      heldMs: 200,
      words: true,
      state: "recording",
      last: "let go before any words after 200 ms, keeps listening, state recording",
    },
    {
      name: "a hold with words finishes",
      heldMs: 2000,
      words: true,
      state: "idle",
      last: 'finish, typed 1 words into "Untitled - Notepad"',
    },
    {
      name: "a hold without words keeps listening",
      heldMs: 2000,
      words: false,
      state: "recording",
      last: "let go before any words after 2000 ms, keeps listening, state recording",
    },
  ];
  for (const { name, heldMs, words, state, last } of cases) {
    const { talk, host, timers } = await openedTalk({});
    host.emit("copilot-key", "pressed");
    await timers.settle();
    if (words) speak(host, "words", true);
    await timers.advance(heldMs);
    host.emit("copilot-key", "released");
    await timers.advance(300);
    assert.equal(talk.snapshot().talkState, state, name);
    assert.equal(host.pressLines()[0], "copilot pressed, state idle", name);
    assert.equal(host.pressLines().at(-1), last, name);
  }
  const { talk, host, timers } = await recordingTalk();
  speak(host, "words", true);
  host.emit("copilot-key", "pressed");
  await timers.advance(300);
  host.emit("copilot-key", "released");
  await timers.settle();
  assert.equal(talk.snapshot().talkState, "idle");
  assert.deepEqual(host.pressLines().slice(-3), [
    "copilot pressed, state recording",
    'finish, typed 1 words into "Untitled - Notepad"',
    "copilot released, state idle",
  ]);
});

test("a Copilot hold released while the talk still starts finishes once it records, or after 3 s", async () => {
  const cases = [
    {
      startsAt: 1000,
      finishAt: 1000,
      status: 'Typed into "Untitled - Notepad". Press Talk for more.',
    },
    {
      startsAt: 5000,
      finishAt: 3600,
      status: 'Typed into "Untitled - Notepad". Press Talk for more.',
    },
  ];
  for (const { startsAt, finishAt, status } of cases) {
    const start = deferred();
    const { talk, host, timers } = await openedTalk({});
    host.answers.start_native_dictation = () => start.promise;
    // The helper serves the stop only after the start, as the native side does.
    host.answers.stop_native_dictation = () => start.promise.then(() => null);
    host.emit("copilot-key", "pressed");
    await timers.advance(600);
    speak(host, "held words", true); // a hold with words: the release decides to finish
    host.emit("copilot-key", "released");
    timers.add(() => start.resolve(null), startsAt - 600);
    await timers.advance(5000);
    assert.equal(
      host.last("mark_talk_released")?.at,
      startTime + finishAt,
      `starts at ${startsAt}`,
    );
    assert.equal(talk.snapshot().talkState, "idle");
    assert.equal(talk.snapshot().statusText, status);
  }
});

test("a missed Copilot release is explained", async () => {
  const { talk, host } = await openedTalk({});
  host.emit("copilot-key-missed-release", null);
  assert.equal(
    talk.snapshot().statusText,
    "The Copilot key's letting go did not reach Quillomead (often a window running as administrator was in front), so I went by the Win and Shift keys instead.",
  );
});

test("the mini microphone finishes a running talk or starts one when Talk is ready", async () => {
  const { talk, host, timers } = await openedTalk({});
  talk.miniMicClick();
  await timers.settle();
  assert.equal(talk.snapshot().talkState, "recording");
  speak(host, "mini words", true);
  talk.miniMicClick();
  await timers.advance(300);
  assert.equal(host.last("type_into_typing_target")?.args.text, "Mini words ");
  const notReady = await openedTalk({
    answers: { prepare_native_dictation: () => Promise.reject("No engine.") },
  });
  notReady.talk.miniMicClick();
  await notReady.timers.settle();
  assert.equal(notReady.talk.snapshot().talkState, "idle");
});

test("a held talk key whose release never came does not freeze later countdowns", async () => {
  const cases = ["stop", "press while typing"];
  for (const how of cases) {
    const typing = deferred();
    const { talk, host, timers } = makeTalk();
    await talk.open();
    await timers.settle();
    if (how === "stop") {
      host.emit("copilot-key", "pressed"); // its release is lost
      await timers.settle();
      talk.stopEverything();
    } else {
      await talk.pressTalk();
      await timers.settle();
      host.answers.type_into_typing_target = () => typing.promise;
      speak(host, "words", true);
      talk.insertNow();
      await timers.advance(300);
      host.emit("copilot-key", "pressed"); // ignored while typing; its release is lost
      typing.resolve(null);
      await timers.settle();
      host.answers.type_into_typing_target = null;
    }
    assert.equal(
      await typedByTheCountdown({ talk, host, timers }, "later words"),
      "Later words ",
      how,
    );
  }
});
