import assert from "node:assert/strict";
import { test } from "node:test";

import { defaultSettings } from "../../../dist/assets/core/settings.js";
import { initialTalkView } from "../../../dist/assets/core/talk_state.js";
import { underBarView } from "../../../dist/assets/core/under_bar_view.js";

/** @typedef {import("../../../dist/assets/core/bar_view.js").BarState} BarState */
/** @typedef {import("../../../dist/assets/core/talk_state.js").TalkState} TalkState */

/**
 * @param {Partial<BarState>} change
 * @param {Partial<import("../../../dist/assets/core/settings.js").VoiceSettings>} [settings]
 * @returns {BarState}
 */
function state(change, settings = {}) {
  return {
    ...initialTalkView(2),
    engineReady: true,
    settings: { ...defaultSettings, ...settings },
    settingsOpen: false,
    mini: false,
    dragOver: false,
    readingSource: "",
    flashing: false,
    companion: true,
    ...change,
  };
}

const live = { kind: "live", classes: ["live-text"], text: "hello there" };
const placeholder = {
  kind: "live",
  classes: ["live-text", "placeholder"],
  text: "Listening… speak and I'll show the words here",
};
const micNote = { kind: "micNote", note: "The microphone is missing." };
const kept = { kind: "kept", note: "Why.", words: "first words" };

test("which boxes show in each talk state, in the bar's order", () => {
  const everything = {
    liveText: "hello there",
    micNote: "The microphone is missing.",
    keptWords: "first words",
    keptNote: "Why.",
  };
  /** @type {[TalkState, unknown[]][]} */
  const table = [
    ["idle", [micNote, kept]],
    ["starting", [kept]],
    ["recording", [live]],
    ["typing", [kept]],
    ["response", [micNote, kept]],
  ];
  for (const [talkState, boxes] of table) {
    assert.deepEqual(underBarView(state({ ...everything, talkState }, { showTextUnderBar: true })), boxes, talkState);
  }
});

test("the live box needs its setting and shows a placeholder until words come", () => {
  assert.deepEqual(underBarView(state({ talkState: "recording", liveText: "hello there" })), []);
  assert.deepEqual(underBarView(state({ talkState: "recording" }, { showTextUnderBar: true })), [placeholder]);
});

test("nothing to show, no box", () => {
  for (const talkState of /** @type {TalkState[]} */ (["idle", "recording", "typing"])) {
    assert.deepEqual(underBarView(state({ talkState })), [], talkState);
  }
});

test("the text being read shows under the bar while it is read, with its setting", () => {
  const source = { kind: "source", text: "🔊 The selected text." };
  /** @type {[TalkState, boolean, string, unknown[]][]} */
  const table = [
    ["response", true, "The selected text.", [source]],
    ["response", false, "The selected text.", []],
    ["response", true, "", []],
    ["idle", true, "The selected text.", []],
    ["recording", true, "The selected text.", [placeholder]],
  ];
  for (const [talkState, showTextUnderBar, readingSource, boxes] of table) {
    assert.deepEqual(
      underBarView(state({ talkState, readingSource }, { showTextUnderBar })),
      boxes,
      `${talkState} ${showTextUnderBar} ${readingSource}`,
    );
  }
  assert.deepEqual(
    underBarView(state({ talkState: "response", readingSource: "x", keptWords: "first words", keptNote: "Why." }, { showTextUnderBar: true })),
    [kept, { kind: "source", text: "🔊 x" }],
  );
});
