import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { DROP_TOOLTIP, barView, levelBarHeights } from "../../../dist/assets/core/bar_view.js";
import { defaultSettings } from "../../../dist/assets/core/settings.js";
import { initialTalkView } from "../../../dist/assets/core/talk_state.js";

/** @typedef {import("../../../dist/assets/core/bar_view.js").BarState} BarState */
/** @typedef {import("../../../dist/assets/core/bar_view.js").ButtonView} ButtonView */

/**
 * @param {Partial<BarState>} [change]
 * @returns {BarState}
 */
function state(change = {}) {
  return {
    ...initialTalkView(2),
    statusText: "Ready — click into a text box, then press Talk",
    engineReady: true,
    settings: { ...defaultSettings },
    settingsOpen: false,
    mini: false,
    dragOver: false,
    readingSource: "",
    flashing: false,
    companion: true,
    ...change,
  };
}

/** @param {BarState} barState */
function buttons(barState) {
  return /** @type {ButtonView[]} */ (barView(barState).cells.filter((cell) => cell.kind === "button"));
}

/**
 * @param {BarState} barState
 * @param {string} name
 */
function button(barState, name) {
  const found = buttons(barState).find((cell) => cell.name === name);
  assert.ok(found, name);
  return found;
}

/** @param {BarState} barState */
function enabledNames(barState) {
  return buttons(barState)
    .filter((cell) => cell.enabled)
    .map((cell) => cell.name);
}

describe("the bar's cells", () => {
  test("with the close button: twelve cells, close just before stop", () => {
    const cells = barView(state()).cells;
    assert.equal(cells.length, 12);
    assert.deepEqual(
      cells.map((cell) => (cell.kind === "button" ? cell.name : cell.kind)),
      ["talk", "shrink", "add", "level", "countdown", "send", "play", "continuous", "read", "settings", "close", "stop"],
    );
  });

  test("without it: eleven cells and no close button", () => {
    const cells = barView(state({ companion: false })).cells;
    assert.equal(cells.length, 11);
    assert.ok(!cells.some((cell) => cell.kind === "button" && cell.name === "close"));
    assert.ok(!barView(state({ companion: false })).floaterClasses.includes("companion"));
  });
});

describe("enabled controls and the Talk button by state", () => {
  const always = ["shrink", "continuous", "read", "settings", "close"];
  /** @type {[string, Partial<BarState>, string, string[]][]} */
  const table = [
    ["idle, engine ready", { talkState: "idle" }, "mic-ready", ["talk", ...always]],
    ["idle, engine not ready", { talkState: "idle", engineReady: false }, "mic-not-ready", always],
    ["starting", { talkState: "starting" }, "mic-not-ready", [...always, "stop"]],
    ["recording", { talkState: "recording" }, "mic-listening", ["add", "send", ...always, "stop"]],
    ["recording, engine not ready", { talkState: "recording", engineReady: false }, "mic-listening", ["add", "send", ...always, "stop"]],
    ["typing", { talkState: "typing" }, "mic-not-ready", [...always, "stop"]],
    ["response", { talkState: "response" }, "mic-ready", ["talk", "play", ...always, "stop"]],
    ["response, engine not ready", { talkState: "response", engineReady: false }, "mic-not-ready", ["play", ...always, "stop"]],
  ];
  for (const [what, change, talkClass, enabled] of table) {
    test(what, () => {
      const barState = state(change);
      assert.deepEqual(new Set(enabledNames(barState)), new Set(enabled));
      const talk = button(barState, "talk");
      assert.deepEqual(talk.classes, ["icon-control", "main-mic", talkClass]);
    });
  }
});

describe("labels, tooltips and glyphs", () => {
  test("every fixed control", () => {
    /** @type {[string, string[], string, string, string][]} */
    const fixed = [
      ["shrink", ["icon-control", "shrink-control"], "Shrink down", "Shrink Quillomead down to the taskbar. Click its taskbar icon to bring it back; talking brings it back too.", "－"],
      ["add", ["icon-control"], "Add 5 seconds", "Add 5 seconds", "＋"],
      ["send", ["icon-control", "send-control"], "Insert now", "Insert what I've said now and stop listening", "➤"],
      ["read", ["icon-control", "read-control"], "Read the highlighted selection aloud", "Read your highlighted selection aloud (or drag text onto the bar)", "🔊"],
      ["settings", ["icon-control"], "Settings", "Settings", "⚙"],
      ["close", ["icon-control", "close-control"], "Close", "Close Quillomead", "✕"],
      ["stop", ["icon-control", "stop-control"], "Stop everything", "Stop everything", "■"],
    ];
    for (const [name, classes, label, title, glyph] of fixed) {
      const cell = button(state(), name);
      assert.deepEqual(
        { classes: cell.classes, label: cell.label, title: cell.title, glyph: cell.glyph },
        { classes, label, title, glyph },
        name,
      );
    }
  });

  test("the Talk button carries the status as its tooltip and no text", () => {
    const talk = button(state({ statusText: "Typing…" }), "talk");
    assert.equal(talk.label, "Talk");
    assert.equal(talk.title, "Typing…");
    assert.equal(talk.glyph, "");
  });

  test('"＋" names the current addSeconds', () => {
    const cell = button(state({ settings: { ...defaultSettings, addSeconds: 7 } }), "add");
    assert.equal(cell.label, "Add 7 seconds");
    assert.equal(cell.title, "Add 7 seconds");
  });

  test("play shows pause while reading", () => {
    const reading = button(state({ talkState: "response", isReading: true }), "play");
    assert.deepEqual([reading.glyph, reading.label, reading.title], ["Ⅱ", "Pause reading", "Pause"]);
    const paused = button(state({ talkState: "response", isReading: false }), "play");
    assert.deepEqual([paused.glyph, paused.label, paused.title], ["▶", "Read", "Play"]);
  });

  test("the continuous switch and the insert tooltip follow continuous listening", () => {
    const on = state({ settings: { ...defaultSettings, continuousListening: true } });
    const onSwitch = button(on, "continuous");
    assert.deepEqual(onSwitch.classes, ["icon-control", "continuous-control", "is-on"]);
    assert.equal(onSwitch.glyph, "∞");
    assert.equal(onSwitch.pressed, true);
    assert.equal(onSwitch.label, "Continuous listening on");
    assert.equal(
      onSwitch.title,
      "Continuous listening: ON — after each pause your words go in and I keep listening until ■. Click to switch to one-shot.",
    );
    assert.equal(button(on, "send").title, "Insert what I've said now (keeps listening)");

    const offSwitch = button(state(), "continuous");
    assert.deepEqual(offSwitch.classes, ["icon-control", "continuous-control", "is-off"]);
    assert.equal(offSwitch.glyph, "1");
    assert.equal(offSwitch.pressed, false);
    assert.equal(offSwitch.label, "Continuous listening off, 1 shot");
    assert.equal(
      offSwitch.title,
      "Continuous listening: OFF (one-shot) — talk once, your words go in, then I stop listening. Click to switch on.",
    );
  });

  test("only the continuous switch is a toggle", () => {
    const toggles = buttons(state()).filter((cell) => cell.pressed !== null);
    assert.deepEqual(toggles.map((cell) => cell.name), ["continuous"]);
  });

  test("the settings button is marked open while the panel is", () => {
    assert.deepEqual(button(state({ settingsOpen: true }), "settings").classes, ["icon-control", "is-open"]);
  });
});

describe("the bar and its shell", () => {
  test("state classes of the bar", () => {
    assert.deepEqual(barView(state()).floaterClasses, ["voice-floater", "companion"]);
    assert.deepEqual(barView(state({ talkState: "recording" })).floaterClasses, ["voice-floater", "companion", "is-listening"]);
    assert.deepEqual(barView(state({ talkState: "response" })).floaterClasses, ["voice-floater", "companion", "is-reading"]);
    assert.deepEqual(barView(state({ dragOver: true })).floaterClasses, ["voice-floater", "companion", "is-drag-over"]);
  });

  test("the bar's tooltip is the status, or the drop hint while something is dragged over", () => {
    assert.equal(barView(state({ statusText: "Stopped." })).floaterTitle, "Stopped.");
    assert.equal(barView(state({ dragOver: true })).floaterTitle, DROP_TOOLTIP);
    assert.equal(DROP_TOOLTIP, "Drop text here to read it aloud");
  });

  test("the shell carries the drag and flash classes", () => {
    assert.deepEqual(barView(state()).shellClasses, ["voice-shell"]);
    assert.deepEqual(barView(state({ dragOver: true, flashing: true })).shellClasses, ["voice-shell", "is-drag-over", "dead-press"]);
  });
});

describe("level meter and countdown", () => {
  /** @param {BarState} barState */
  const level = (barState) => {
    const cell = barView(barState).cells[3];
    assert.equal(cell.kind, "level");
    return /** @type {import("../../../dist/assets/core/bar_view.js").LevelView} */ (cell);
  };

  test("outside recording the meter rests and is the voice waveform", () => {
    const cell = level(state({ micLevel: 30 }));
    assert.equal(cell.heights, null);
    assert.equal(cell.label, "Voice waveform");
  });

  test("while recording the bars follow the level", () => {
    const cell = level(state({ talkState: "recording", micLevel: 20 }));
    assert.equal(cell.label, "Microphone level 20");
    assert.deepEqual(cell.heights, levelBarHeights(20));
  });

  test("bar heights: base × (0.25 + min(1, level / 45)), rounded, at least 3 px", () => {
    assert.deepEqual(levelBarHeights(0), [3, 3, 5, 6, 5, 3, 3]);
    assert.deepEqual(levelBarHeights(45), [10, 14, 23, 30, 23, 14, 10]);
    assert.deepEqual(levelBarHeights(200), levelBarHeights(45));
    assert.deepEqual(levelBarHeights(22.5), [6, 8, 14, 18, 14, 8, 6]);
  });

  test('"no-mic-sound" while the level is 3 or less', () => {
    assert.deepEqual(level(state({ talkState: "recording", micLevel: 3 })).classes, ["voice-wave", "no-mic-sound"]);
    assert.deepEqual(level(state({ talkState: "recording", micLevel: 3.5 })).classes, ["voice-wave"]);
  });

  test("the countdown shows one decimal and s", () => {
    /** @type {[number, string][]} */
    const cases = [[2, "2.0s"], [1.3, "1.3s"], [0, "0.0s"], [6.3, "6.3s"], [10, "10.0s"]];
    for (const [seconds, text] of cases) {
      const cell = barView(state({ countdownSeconds: seconds })).cells[4];
      assert.deepEqual(cell, { kind: "countdown", classes: ["countdown-display"], text });
    }
  });
});
