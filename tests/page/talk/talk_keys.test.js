import { test } from "node:test";
import assert from "node:assert/strict";

import {
  hotkeyFromKeyEvent,
  hotkeyKeyName,
  modifierKeyCodes,
  namedKeyWords,
  releaseDecision,
} from "../../../dist/assets/core/talk/talk_keys.js";

test("key words of physical keys", () => {
  const cases = [
    ["KeyA", "A"],
    ["KeyZ", "Z"],
    ["Digit0", "0"],
    ["Numpad5", "Num5"],
    ["F1", "F1"],
    ["F24", "F24"],
    ["F25", null],
    ["F0", null],
    ["Space", "Space"],
    ["Backquote", "`"],
    ["Backslash", "\\"],
    ["ArrowLeft", "Left"],
    ["PageDown", "PageDown"],
    ["NumpadAdd", null],
    ["CapsLock", null],
    ["toString", null],
    ["Keya", null],
  ];
  for (const [code, word] of cases) assert.equal(hotkeyKeyName(String(code)), word, String(code));
  for (const code of modifierKeyCodes) assert.equal(hotkeyKeyName(code), null, code);
  assert.equal(Object.keys(namedKeyWords).length, 26);
});

test("hotkey strings from key presses", () => {
  const none = { ctrlKey: false, altKey: false, shiftKey: false, metaKey: false };
  const cases = [
    [{ ...none, code: "ShiftLeft", shiftKey: true }, null],
    [{ ...none, code: "Space", ctrlKey: true, shiftKey: true }, "CommandOrControl+Shift+Space"],
    [{ ...none, code: "Numpad5" }, "Num5"],
    [{ ...none, code: "F9", metaKey: true }, "Super+F9"],
    [
      { code: "KeyK", ctrlKey: true, altKey: true, shiftKey: true, metaKey: true },
      "CommandOrControl+Alt+Shift+Super+K",
    ],
  ];
  for (const [press, hotkey] of cases) assert.equal(hotkeyFromKeyEvent(/** @type {any} */ (press)), hotkey);
});

test("a tap keeps listening; a hold finishes only when words were heard", () => {
  const cases = [
    [0, true, "keepListening"],
    [499, true, "keepListening"],
    [500, true, "finish"],
    [500, false, "keepListening"],
    [2000, true, "finish"],
    [Infinity, false, "keepListening"],
    [Infinity, true, "finish"],
  ];
  for (const [held, words, decision] of cases) {
    assert.equal(
      releaseDecision(/** @type {number} */ (held), /** @type {boolean} */ (words)),
      decision,
    );
  }
});
