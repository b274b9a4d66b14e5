import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  ALWAYS_ON_TOP_RESET_MARKER,
  ONE_SHOT_RESET_MARKER,
  defaultSettings,
  loadSettings,
  mendStoredValue,
  saveSettings,
  settingsKey,
} from "../../../dist/assets/core/settings.js";
import { FakeStorage } from "../support/fake_storage.js";

const READER = "Primary Reader";
const KEY = "vessimoran-voice-settings-v2:Primary Reader";
const MARKERS_DONE = { [ALWAYS_ON_TOP_RESET_MARKER]: "done", [ONE_SHOT_RESET_MARKER]: "done" };

/** @param {Record<string, unknown>} stored */
function storedWithMarkersDone(stored) {
  return new FakeStorage({ ...MARKERS_DONE, [KEY]: JSON.stringify(stored) });
}

describe("settingsKey", () => {
  test("names the record after the reader", () => {
    assert.equal(settingsKey(READER), KEY);
    assert.equal(settingsKey("Second"), "vessimoran-voice-settings-v2:Second");
  });
  for (const missing of ["", null, undefined]) {
    test(`uses "local" for the reader name ${JSON.stringify(missing)}`, () => {
      assert.equal(settingsKey(missing), "vessimoran-voice-settings-v2:local");
    });
  }
});

describe("defaultSettings", () => {
  test("holds the twenty settings with their defaults", () => {
    assert.deepEqual(defaultSettings, {
      silenceSeconds: 2,
      addSeconds: 5,
      speechRate: 1,
      readRepliesAutomatically: true,
      listenAfterReading: false,
      skipContentBoxes: true,
      includeStoryContext: false,
      target: "antigravity",
      pressEnterAfterTyping: false,
      readClaudeReplies: false,
      alwaysOnTop: true,
      talkHotkey: "",
      talkHotkeyMode: "pushToTalk",
      readHotkey: "",
      autoStopSeconds: 0,
      continuousListening: false,
      showTextUnderBar: false,
      paragraphPauseMs: 350,
      checkUpdatesAutomatically: true,
      skippedUpdateVersion: "",
    });
  });
});

describe("loadSettings", () => {
  test("with nothing stored gives the defaults, marks both resets and writes no record", () => {
    const storage = new FakeStorage();
    assert.deepEqual(loadSettings(READER, storage), defaultSettings);
    assert.equal(storage.getItem(ALWAYS_ON_TOP_RESET_MARKER), "done");
    assert.equal(storage.getItem(ONE_SHOT_RESET_MARKER), "done");
    assert.equal(storage.getItem(KEY), null);
  });

  test("lays stored values over the defaults", () => {
    const storage = storedWithMarkersDone({ silenceSeconds: 4, talkHotkey: "F8" });
    const settings = loadSettings(READER, storage);
    assert.deepEqual(settings, { ...defaultSettings, silenceSeconds: 4, talkHotkey: "F8" });
  });

  test("turns always-on-top back on once, then leaves the user's choice alone", () => {
    const storage = new FakeStorage({ [KEY]: JSON.stringify({ alwaysOnTop: false }) });
    const first = loadSettings(READER, storage);
    assert.equal(first.alwaysOnTop, true);
    assert.equal(JSON.parse(/** @type {string} */ (storage.getItem(KEY))).alwaysOnTop, true);
    assert.equal(storage.getItem(ALWAYS_ON_TOP_RESET_MARKER), "done");
    assert.equal(storage.getItem(ONE_SHOT_RESET_MARKER), "done");

    saveSettings(READER, { ...first, alwaysOnTop: false }, storage);
    assert.equal(loadSettings(READER, storage).alwaysOnTop, false);
    assert.equal(loadSettings(READER, storage).alwaysOnTop, false);
  });

  test("turns continuous listening off once, then keeps a later choice", () => {
    const storage = new FakeStorage({ [KEY]: JSON.stringify({ continuousListening: true }) });
    const first = loadSettings(READER, storage);
    assert.equal(first.continuousListening, false);
    assert.equal(JSON.parse(/** @type {string} */ (storage.getItem(KEY))).continuousListening, false);

    saveSettings(READER, { ...first, continuousListening: true }, storage);
    assert.equal(loadSettings(READER, storage).continuousListening, true);
  });

  test("marks the resets done even when nothing needed changing", () => {
    const storage = new FakeStorage({ [KEY]: JSON.stringify({ silenceSeconds: 3 }) });
    loadSettings(READER, storage);
    assert.deepEqual(storage.writes, [ALWAYS_ON_TOP_RESET_MARKER, ONE_SHOT_RESET_MARKER]);
  });

  test("each reset runs on its own marker", () => {
    const storage = new FakeStorage({
      [ALWAYS_ON_TOP_RESET_MARKER]: "done",
      [KEY]: JSON.stringify({ alwaysOnTop: false, continuousListening: true }),
    });
    const settings = loadSettings(READER, storage);
    assert.equal(settings.alwaysOnTop, false);
    assert.equal(settings.continuousListening, false);
  });

  for (const text of ["not json", "{", "", "{'single': 1}"]) {
    test(`a stored text that is not JSON (${JSON.stringify(text)}) gives the defaults and sets the markers`, () => {
      const storage = new FakeStorage({ [KEY]: text });
      assert.deepEqual(loadSettings(READER, storage), defaultSettings);
      assert.equal(storage.getItem(ALWAYS_ON_TOP_RESET_MARKER), "done");
      assert.equal(storage.getItem(ONE_SHOT_RESET_MARKER), "done");
    });
  }

  for (const text of ["[1,2]", "7", "null", '"text"', "true"]) {
    test(`stored JSON that is not an object (${text}) gives the defaults`, () => {
      const storage = new FakeStorage({ ...MARKERS_DONE, [KEY]: text });
      assert.deepEqual(loadSettings(READER, storage), defaultSettings);
    });
  }

  test("an unreadable record gives the defaults", () => {
    const storage = new FakeStorage();
    storage.failingReads = new Set([KEY]);
    assert.deepEqual(loadSettings(READER, storage), defaultSettings);
  });

  test("a storage failure while resetting gives the loaded record without the resets", () => {
    const stored = { alwaysOnTop: false, continuousListening: true, silenceSeconds: 5 };
    for (const failing of [KEY, ALWAYS_ON_TOP_RESET_MARKER, ONE_SHOT_RESET_MARKER]) {
      const storage = new FakeStorage({ [KEY]: JSON.stringify(stored) });
      storage.failingWrites = new Set([failing]);
      assert.deepEqual(loadSettings(READER, storage), { ...defaultSettings, ...stored }, failing);
    }
    const unreadableMarkers = new FakeStorage({ [KEY]: JSON.stringify(stored) });
    unreadableMarkers.failingReads = new Set([ALWAYS_ON_TOP_RESET_MARKER]);
    assert.deepEqual(loadSettings(READER, unreadableMarkers), { ...defaultSettings, ...stored });
  });

  test("keeps keys it does not know and writes them back unchanged", () => {
    const extra = { laterSetting: { nested: [1, "two"] }, note: "kept" };
    const storage = new FakeStorage({ [KEY]: JSON.stringify({ ...extra, alwaysOnTop: false }) });
    const settings = loadSettings(READER, storage);
    assert.deepEqual(settings, { ...defaultSettings, ...extra });
    const written = JSON.parse(/** @type {string} */ (storage.getItem(KEY)));
    assert.deepEqual(written.laterSetting, extra.laterSetting);
    assert.equal(written.note, "kept");

    saveSettings(READER, { ...settings, silenceSeconds: 3 }, storage);
    const saved = JSON.parse(/** @type {string} */ (storage.getItem(KEY)));
    assert.deepEqual(saved, { ...defaultSettings, ...extra, silenceSeconds: 3 });
  });

  test('a stored "__proto__" key stays a plain key and changes no setting', () => {
    const storage = new FakeStorage({
      ...MARKERS_DONE,
      [KEY]: '{"__proto__": {"alwaysOnTop": false, "polluted": true}, "silenceSeconds": 3}',
    });
    const settings = loadSettings(READER, storage);
    assert.equal(Object.getPrototypeOf(settings), Object.prototype);
    assert.equal(settings.alwaysOnTop, true);
    assert.equal(settings.silenceSeconds, 3);
    assert.equal(/** @type {Record<string, unknown>} */ ({}).polluted, undefined);
    assert.ok(Object.hasOwn(settings, "__proto__"));
    saveSettings(READER, settings, storage);
    assert.match(/** @type {string} */ (storage.getItem(KEY)), /"__proto__":\{"alwaysOnTop":false/);
  });
});

describe("the mend of stored values", () => {
  /** @type {[keyof typeof defaultSettings, unknown, unknown][]} */
  const cases = [
    // Right type: kept as stored, without range checks.
    ["silenceSeconds", 0, 0],
    ["silenceSeconds", -4, -4],
    ["paragraphPauseMs", 5000, 5000],
    ["talkHotkeyMode", "banana", "banana"],
    ["target", "claude", "claude"],
    ["readClaudeReplies", true, true],
    // Numeric texts for numbers.
    ["silenceSeconds", "3", 3],
    ["speechRate", " 1.25 ", 1.25],
    ["autoStopSeconds", "-10", -10],
    ["paragraphPauseMs", "1e3", 1000],
    ["speechRate", ".5", 0.5],
    // Anything else for a number: the default.
    ["silenceSeconds", "", 2],
    ["silenceSeconds", "three", 2],
    ["silenceSeconds", "3s", 2],
    ["silenceSeconds", "0x10", 2],
    ["silenceSeconds", "Infinity", 2],
    ["silenceSeconds", "1e999", 2],
    ["silenceSeconds", true, 2],
    ["silenceSeconds", null, 2],
    ["silenceSeconds", [3], 2],
    ["silenceSeconds", { value: 3 }, 2],
    // Switches: only the texts "true" and "false" convert.
    ["alwaysOnTop", "false", false],
    ["readClaudeReplies", "true", true],
    ["readClaudeReplies", "yes", false],
    ["readClaudeReplies", 1, false],
    ["checkUpdatesAutomatically", 0, true],
    ["checkUpdatesAutomatically", null, true],
    // Texts: a finite number converts, anything else gives the default.
    ["skippedUpdateVersion", 1.5, "1.5"],
    ["talkHotkey", 8, "8"],
    ["target", true, "antigravity"],
    ["talkHotkeyMode", null, "pushToTalk"],
    ["readHotkey", ["F8"], ""],
  ];
  for (const [key, stored, expected] of cases) {
    test(`${key} stored as ${JSON.stringify(stored)} loads as ${JSON.stringify(expected)}`, () => {
      const storage = storedWithMarkersDone({ [key]: stored });
      const settings = /** @type {Record<string, unknown>} */ (loadSettings(READER, storage));
      assert.deepEqual(settings[key], expected);
      assert.equal(mendStoredValue(defaultSettings[key], stored), expected);
    });
  }

  test("a mend alone writes nothing back", () => {
    const storage = storedWithMarkersDone({ silenceSeconds: "3" });
    loadSettings(READER, storage);
    assert.deepEqual(storage.writes, [ALWAYS_ON_TOP_RESET_MARKER, ONE_SHOT_RESET_MARKER]);
  });

  test('the resets see mended values: "true" for always-on-top needs no reset', () => {
    const storage = new FakeStorage({ [KEY]: JSON.stringify({ alwaysOnTop: "true" }) });
    assert.equal(loadSettings(READER, storage).alwaysOnTop, true);
    assert.deepEqual(storage.writes, [ALWAYS_ON_TOP_RESET_MARKER, ONE_SHOT_RESET_MARKER]);
  });
});

describe("saveSettings", () => {
  test("stores the whole record as JSON under the reader's key", () => {
    const storage = new FakeStorage();
    const settings = { ...defaultSettings, speechRate: 1.4 };
    assert.equal(saveSettings(READER, settings, storage), true);
    assert.deepEqual(JSON.parse(/** @type {string} */ (storage.getItem(KEY))), settings);
    saveSettings("", settings, storage);
    assert.notEqual(storage.getItem("vessimoran-voice-settings-v2:local"), null);
  });

  test("reports a failed save without throwing", () => {
    const storage = new FakeStorage();
    storage.failingWrites = "all";
    assert.equal(saveSettings(READER, { ...defaultSettings }, storage), false);
  });
});
