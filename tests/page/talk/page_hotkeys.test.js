// The hotkey texts the settings' shortcut recorder writes are exactly those of
// tests/fixtures/page_hotkeys.json, which the native tests run through the shells' parser.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

import { hotkeyFromKeyEvent, namedKeyWords } from "../../../dist/assets/core/talk/talk_keys.js";

/**
 * @type {{modifierWords: string[], keyWords: string[],
 *   copilotKey: {code: string, shiftKey: boolean, metaKey: boolean, text: string}}}
 */
const fixture = JSON.parse(
  readFileSync(new URL("../../fixtures/page_hotkeys.json", import.meta.url), "utf8"),
);

/** Every text of the fixture: each set of modifier words, in their order, then a key word. */
function fixtureTexts() {
  const texts = new Set();
  const words = fixture.modifierWords;
  for (let mask = 0; mask < 1 << words.length; mask++) {
    const modifiers = words.filter((_, i) => (mask & (1 << i)) !== 0);
    for (const key of fixture.keyWords) texts.add([...modifiers, key].join("+"));
  }
  return texts;
}

/** Key codes of a keyboard, those the recorder takes and many it does not. */
function candidateCodes() {
  const codes = new Set(Object.keys(namedKeyWords));
  for (let c = 65; c <= 90; c++) codes.add(`Key${String.fromCharCode(c)}`);
  for (let d = 0; d <= 9; d++) {
    codes.add(`Digit${d}`);
    codes.add(`Numpad${d}`);
  }
  for (let n = 0; n <= 30; n++) codes.add(`F${n}`);
  for (const code of [
    "ControlLeft", "ControlRight", "ShiftLeft", "ShiftRight", "AltLeft", "AltRight", "MetaLeft",
    "MetaRight", "OSLeft", "OSRight", "ContextMenu", "Fn", "CapsLock", "NumLock", "ScrollLock",
    "Pause", "PrintScreen", "IntlBackslash", "IntlRo", "IntlYen", "Lang1", "Lang2", "Convert",
    "NonConvert", "KanaMode", "NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide",
    "NumpadDecimal", "NumpadEnter", "NumpadEqual", "NumpadComma", "MediaPlayPause", "MediaStop",
    "MediaTrackNext", "MediaTrackPrevious", "AudioVolumeMute", "AudioVolumeDown",
    "AudioVolumeUp", "BrowserBack", "BrowserHome", "LaunchMail", "Power", "Sleep", "WakeUp",
    "Help", "Unidentified", "",
  ]) {
    codes.add(code);
  }
  return codes;
}

test("the recorder writes exactly the fixture's hotkey texts", () => {
  const written = new Set();
  for (const code of candidateCodes()) {
    for (let mask = 0; mask < 16; mask++) {
      const text = hotkeyFromKeyEvent({
        code,
        ctrlKey: (mask & 1) !== 0,
        altKey: (mask & 2) !== 0,
        shiftKey: (mask & 4) !== 0,
        metaKey: (mask & 8) !== 0,
      });
      if (text !== null) written.add(text);
    }
  }
  const expected = fixtureTexts();
  assert.equal(expected.size, 16 * fixture.keyWords.length, "no text twice in the fixture");
  assert.deepEqual(
    [...written].filter((text) => !expected.has(text)),
    [],
    "texts the recorder writes that the fixture lacks",
  );
  assert.deepEqual(
    [...expected].filter((text) => !written.has(text)),
    [],
    "texts of the fixture the recorder never writes",
  );
});

test("the Copilot key records as the fixture says", () => {
  const { code, shiftKey, metaKey, text } = fixture.copilotKey;
  assert.equal(hotkeyFromKeyEvent({ code, ctrlKey: false, altKey: false, shiftKey, metaKey }), text);
  assert.ok(fixtureTexts().has(text));
});
