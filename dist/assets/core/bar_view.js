// The talk bar as a pure function of its state: every control's classes, labels, tooltip,
// glyph and whether it is enabled.

import { isTalkReady } from "./talk_state.js";

/** @typedef {import("./talk_state.js").TalkView} TalkView */
/** @typedef {import("./settings.js").VoiceSettings} VoiceSettings */

/**
 * @typedef {TalkView & {
 *   settings: VoiceSettings,
 *   settingsOpen: boolean,
 *   mini: boolean,
 *   dragOver: boolean,
 *   readingSource: string,
 *   flashing: boolean,
 *   companion: boolean,
 * }} BarState
 */

/**
 * @typedef {"talk" | "shrink" | "add" | "send" | "play" | "continuous" | "read" | "settings"
 *   | "close" | "stop"} ButtonName
 */

/**
 * @typedef {object} ButtonView
 * @property {"button"} kind
 * @property {ButtonName} name
 * @property {string[]} classes
 * @property {string} label for assistive technology
 * @property {string} title the tooltip
 * @property {string} glyph the shown text (empty for the drawn microphone)
 * @property {boolean} enabled
 * @property {boolean | null} pressed a toggle's state, null for a plain button
 */

/**
 * @typedef {object} LevelView
 * @property {"level"} kind
 * @property {string[]} classes
 * @property {string} label
 * @property {number[] | null} heights bar heights in px while recording, else null (at rest)
 */

/**
 * @typedef {object} CountdownView
 * @property {"countdown"} kind
 * @property {string[]} classes
 * @property {string} text
 */

/** @typedef {ButtonView | LevelView | CountdownView} CellView */

/**
 * @typedef {object} BarView
 * @property {string[]} shellClasses
 * @property {string[]} floaterClasses
 * @property {string} floaterTitle
 * @property {CellView[]} cells in order, left to right
 */

export const SHRINK_TOOLTIP =
  "Shrink Quillomead down to the taskbar. Click its taskbar icon to bring it back; talking brings it back too.";
export const DROP_TOOLTIP = "Drop text here to read it aloud";
export const LEVEL_BASE_HEIGHTS = Object.freeze([8, 11, 18, 24, 18, 11, 8]);

/**
 * Heights of the seven level bars for a microphone level.
 * @param {number} micLevel
 * @returns {number[]}
 */
export function levelBarHeights(micLevel) {
  const scale = 0.25 + Math.min(1, micLevel / 45);
  return LEVEL_BASE_HEIGHTS.map((base) => Math.max(3, Math.round(base * scale)));
}

/**
 * @param {BarState} state
 * @returns {string}
 */
export function talkButtonStateClass(state) {
  if (state.talkState === "recording") return "mic-listening";
  return isTalkReady(state) ? "mic-ready" : "mic-not-ready";
}

/**
 * @param {ButtonName} name
 * @param {string[]} classes
 * @param {string} label
 * @param {string} title
 * @param {string} glyph
 * @param {boolean} enabled
 * @param {boolean | null} [pressed]
 * @returns {ButtonView}
 */
function button(name, classes, label, title, glyph, enabled, pressed = null) {
  return { kind: "button", name, classes, label, title, glyph, enabled, pressed };
}

/**
 * @param {BarState} state
 * @returns {BarView}
 */
export function barView(state) {
  const { talkState, settings } = state;
  const recording = talkState === "recording";
  const continuous = settings.continuousListening === true;
  const addLabel = `Add ${settings.addSeconds} seconds`;

  /** @type {CellView[]} */
  const cells = [
    button(
      "talk",
      ["icon-control", "main-mic", talkButtonStateClass(state)],
      "Talk",
      state.statusText,
      "",
      isTalkReady(state) && !recording,
    ),
    button("shrink", ["icon-control", "shrink-control"], "Shrink down", SHRINK_TOOLTIP, "－", true),
    button("add", ["icon-control"], addLabel, addLabel, "＋", recording),
    {
      kind: "level",
      classes: state.micLevel <= 3 ? ["voice-wave", "no-mic-sound"] : ["voice-wave"],
      label: recording ? `Microphone level ${state.micLevel}` : "Voice waveform",
      heights: recording ? levelBarHeights(state.micLevel) : null,
    },
    {
      kind: "countdown",
      classes: ["countdown-display"],
      text: `${Number(state.countdownSeconds).toFixed(1)}s`,
    },
    button(
      "send",
      ["icon-control", "send-control"],
      "Insert now",
      continuous
        ? "Insert what I've said now (keeps listening)"
        : "Insert what I've said now and stop listening",
      "➤",
      recording,
    ),
    state.isReading
      ? button("play", ["icon-control"], "Pause reading", "Pause", "Ⅱ", talkState === "response")
      : button("play", ["icon-control"], "Read", "Play", "▶", talkState === "response"),
    continuous
      ? button(
          "continuous",
          ["icon-control", "continuous-control", "is-on"],
          "Continuous listening on",
          "Continuous listening: ON — after each pause your words go in and I keep listening until ■. Click to switch to one-shot.",
          "∞",
          true,
          true,
        )
      : button(
          "continuous",
          ["icon-control", "continuous-control", "is-off"],
          "Continuous listening off, 1 shot",
          "Continuous listening: OFF (one-shot) — talk once, your words go in, then I stop listening. Click to switch on.",
          "1",
          true,
          false,
        ),
    button(
      "read",
      ["icon-control", "read-control"],
      "Read the highlighted selection aloud",
      "Read your highlighted selection aloud (or drag text onto the bar)",
      "🔊",
      true,
    ),
    button(
      "settings",
      state.settingsOpen ? ["icon-control", "is-open"] : ["icon-control"],
      "Settings",
      "Settings",
      "⚙",
      true,
    ),
  ];
  if (state.companion) {
    cells.push(
      button("close", ["icon-control", "close-control"], "Close", "Close Quillomead", "✕", true),
    );
  }
  cells.push(
    button(
      "stop",
      ["icon-control", "stop-control"],
      "Stop everything",
      "Stop everything",
      "■",
      talkState !== "idle",
    ),
  );

  const floaterClasses = ["voice-floater"];
  if (state.companion) floaterClasses.push("companion");
  if (recording) floaterClasses.push("is-listening");
  if (talkState === "response") floaterClasses.push("is-reading");
  if (state.dragOver) floaterClasses.push("is-drag-over");

  const shellClasses = ["voice-shell"];
  if (state.dragOver) shellClasses.push("is-drag-over");
  if (state.flashing) shellClasses.push("dead-press");

  return {
    shellClasses,
    floaterClasses,
    floaterTitle: state.dragOver ? DROP_TOOLTIP : state.statusText,
    cells,
  };
}
