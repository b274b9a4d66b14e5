import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  autoStopSecondsFromField,
  paragraphPauseFromField,
  pauseSecondsFromField,
  speechRateFromSlider,
  speechRateLabel,
  withSetting,
} from "../../../dist/assets/core/settings_panel/fields.js";
import { defaultSettings } from "../../../dist/assets/core/settings.js";

describe("what a field stores", () => {
  /** @type {[string, (text: string) => number, string, number][]} */
  const cases = [
    ["pause", pauseSecondsFromField, "0.4", 1],
    ["pause", pauseSecondsFromField, "", 2],
    ["pause", pauseSecondsFromField, "0", 2],
    ["pause", pauseSecondsFromField, "abc", 2],
    ["pause", pauseSecondsFromField, "12", 10],
    ["pause", pauseSecondsFromField, "-3", 1],
    ["pause", pauseSecondsFromField, "3.5", 3.5],
    ["auto-stop", autoStopSecondsFromField, "500", 500],
    ["auto-stop", autoStopSecondsFromField, "", 0],
    ["auto-stop", autoStopSecondsFromField, "x", 0],
    ["auto-stop", autoStopSecondsFromField, "-5", 0],
    ["auto-stop", autoStopSecondsFromField, "7.5", 7.5],
    ["paragraph pause", paragraphPauseFromField, "", 0],
    ["paragraph pause", paragraphPauseFromField, "2049.6", 2000],
    ["paragraph pause", paragraphPauseFromField, "350.4", 350],
    ["paragraph pause", paragraphPauseFromField, "350.5", 351],
    ["paragraph pause", paragraphPauseFromField, "-20", 0],
    ["paragraph pause", paragraphPauseFromField, "1e3", 1000],
  ];
  for (const [field, parse, text, stored] of cases) {
    test(`${field} ${JSON.stringify(text)} stores ${stored}`, () => {
      assert.equal(parse(text), stored);
    });
  }
});

describe("the reading speed", () => {
  test("the slider's text is stored as a number", () => {
    assert.equal(speechRateFromSlider("1.3", 1), 1.3);
    assert.equal(speechRateFromSlider("0.6", 1), 0.6);
  });
  test("a text that is no number keeps the rate", () => {
    assert.equal(speechRateFromSlider("", 1.2), 1.2);
  });
  test("is shown with one decimal", () => {
    assert.deepEqual([1, 0.6, 1.3, 1.25].map(speechRateLabel), ["1.0×", "0.6×", "1.3×", "1.3×"]);
  });
});

describe("withSetting", () => {
  test("changes one key of the record it is given and keeps the others", () => {
    const current = { ...defaultSettings, continuousListening: true, talkHotkey: "F8" };
    const next = withSetting(current, "pressEnterAfterTyping", true);
    assert.deepEqual(next, { ...current, pressEnterAfterTyping: true });
    assert.equal(current.pressEnterAfterTyping, false, "the given record is not changed");
  });
});
