// The text form of hotkeys and the tap-or-hold decision of a talk key's release.

/** The key codes that are modifiers and never a hotkey's key. */
export const modifierKeyCodes = [
  "ControlLeft",
  "ControlRight",
  "ShiftLeft",
  "ShiftRight",
  "AltLeft",
  "AltRight",
  "MetaLeft",
  "MetaRight",
];

/** @type {Readonly<Record<string, string>>} */
export const namedKeyWords = Object.freeze({
  Space: "Space",
  Backquote: "`",
  Escape: "Escape",
  Enter: "Enter",
  Tab: "Tab",
  Backspace: "Backspace",
  Minus: "-",
  Equal: "=",
  BracketLeft: "[",
  BracketRight: "]",
  Semicolon: ";",
  Quote: "'",
  Comma: ",",
  Period: ".",
  Slash: "/",
  Backslash: "\\",
  ArrowUp: "Up",
  ArrowDown: "Down",
  ArrowLeft: "Left",
  ArrowRight: "Right",
  Insert: "Insert",
  Delete: "Delete",
  Home: "Home",
  End: "End",
  PageUp: "PageUp",
  PageDown: "PageDown",
});

/** A release this long after the press (or longer) is a hold. */
export const tapLimitMs = 500;

/**
 * The key word of a physical key, or null.
 * @param {string} code a KeyboardEvent code
 * @returns {string | null}
 */
export function hotkeyKeyName(code) {
  let match = /^Key([A-Z])$/.exec(code);
  if (match) return match[1];
  match = /^Digit([0-9])$/.exec(code);
  if (match) return match[1];
  match = /^Numpad([0-9])$/.exec(code);
  if (match) return `Num${match[1]}`;
  if (/^F([1-9]|1[0-9]|2[0-4])$/.test(code)) return code;
  return Object.hasOwn(namedKeyWords, code) ? namedKeyWords[code] : null;
}

/**
 * @typedef {object} KeyPress
 * @property {string} code
 * @property {boolean} ctrlKey
 * @property {boolean} altKey
 * @property {boolean} shiftKey
 * @property {boolean} metaKey
 */

/**
 * The hotkey string of a key press, or null when the key cannot be a hotkey's key.
 * @param {KeyPress} press
 * @returns {string | null}
 */
export function hotkeyFromKeyEvent(press) {
  const key = hotkeyKeyName(press.code);
  if (key === null) return null;
  const parts = [];
  if (press.ctrlKey) parts.push("CommandOrControl");
  if (press.altKey) parts.push("Alt");
  if (press.shiftKey) parts.push("Shift");
  if (press.metaKey) parts.push("Super");
  parts.push(key);
  return parts.join("+");
}

/**
 * What the release of a talk key does: a tap keeps listening; a hold finishes the talk when words
 * were heard and keeps listening otherwise.
 * @param {number} heldMs
 * @param {boolean} wordsHeard
 * @returns {"keepListening" | "finish"}
 */
export function releaseDecision(heldMs, wordsHeard) {
  if (heldMs < tapLimitMs) return "keepListening";
  return wordsHeard ? "finish" : "keepListening";
}
