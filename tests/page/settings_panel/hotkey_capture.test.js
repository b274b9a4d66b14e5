import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { captureStep, hotkeyButtonText } from "../../../dist/assets/core/settings_panel/hotkey_capture.js";

/** @param {string} code @param {Partial<{ctrlKey: boolean, altKey: boolean, shiftKey: boolean, metaKey: boolean, key: string}>} [mods] */
const press = (code, mods = {}) => ({ code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods });

describe("captureStep", () => {
  test("a modifier alone goes on capturing", () => {
    assert.deepEqual(captureStep(press("ShiftLeft", { shiftKey: true })), { kind: "ignore" });
    assert.deepEqual(captureStep(press("ControlRight", { ctrlKey: true })), { kind: "ignore" });
  });
  test("Escape ends the capture without a value, also with modifiers", () => {
    assert.deepEqual(captureStep(press("Escape")), { kind: "cancel" });
    assert.deepEqual(captureStep(press("Escape", { ctrlKey: true })), { kind: "cancel" });
  });
  test("a key with modifiers gives its hotkey string", () => {
    assert.deepEqual(captureStep(press("Space", { ctrlKey: true, shiftKey: true })), {
      kind: "set",
      value: "CommandOrControl+Shift+Space",
    });
    assert.deepEqual(captureStep(press("F8")), { kind: "set", value: "F8" });
  });
});

describe("hotkeyButtonText", () => {
  test("reads the value, Not set, or Press a key… while capturing", () => {
    assert.equal(hotkeyButtonText("F8", false), "F8");
    assert.equal(hotkeyButtonText("", false), "Not set");
    assert.equal(hotkeyButtonText("F8", true), "Press a key…");
  });
});
