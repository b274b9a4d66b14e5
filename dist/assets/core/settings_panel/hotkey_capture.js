// What a key press does to a hotkey field that is capturing.

import { hotkeyFromKeyEvent } from "../talk/talk_keys.js";

/** @typedef {{kind: "cancel"} | {kind: "ignore"} | {kind: "set", value: string}} CaptureStep */

export const NOT_SET_TEXT = "Not set";
export const CAPTURING_TEXT = "Press a key…";

/**
 * Escape ends the capture without change; a press that makes a hotkey string ends it with that
 * value; any other press (a modifier alone) is ignored and the capture goes on.
 * @param {import("../talk/talk_keys.js").KeyPress & {key?: string}} press
 * @returns {CaptureStep}
 */
export function captureStep(press) {
  if (press.code === "Escape" || press.key === "Escape") return { kind: "cancel" };
  const value = hotkeyFromKeyEvent(press);
  return value === null ? { kind: "ignore" } : { kind: "set", value };
}

/**
 * The text of a hotkey field's button.
 * @param {string} value
 * @param {boolean} capturing
 */
export function hotkeyButtonText(value, capturing) {
  if (capturing) return CAPTURING_TEXT;
  return value === "" ? NOT_SET_TEXT : value;
}
