// The boxes under the talk bar as a pure function of the bar's state: the live words, the
// microphone note, the kept words and the text being read aloud, in that order.

import { isTalking } from "./talk_state.js";

/** @typedef {import("./bar_view.js").BarState} BarState */

export const LIVE_TOOLTIP = "What the microphone is hearing";
export const LIVE_PLACEHOLDER = "Listening… speak and I'll show the words here";
export const KEPT_WORDS_TOOLTIP = "Your words that could not be put into the window";
export const READING_SOURCE_TOOLTIP = "The exact text being read aloud";

/**
 * @typedef {object} LiveBox the words heard so far, while recording
 * @property {"live"} kind
 * @property {string[]} classes
 * @property {string} text
 */

/**
 * @typedef {object} MicNoteBox the microphone note, once no talk runs
 * @property {"micNote"} kind
 * @property {string} note
 */

/**
 * @typedef {object} KeptBox words that could not be typed, whenever the bar is not recording
 * @property {"kept"} kind
 * @property {string} note
 * @property {string} words
 */

/**
 * @typedef {object} SourceBox the selection or dropped text being read, while it is read
 * @property {"source"} kind
 * @property {string} text
 */

/** @typedef {LiveBox | MicNoteBox | KeptBox | SourceBox} BoxView */

/**
 * @param {BarState} state
 * @returns {BoxView[]}
 */
export function underBarView(state) {
  /** @type {BoxView[]} */
  const boxes = [];
  const recording = state.talkState === "recording";
  if (recording && state.settings.showTextUnderBar === true) {
    boxes.push(
      state.liveText === ""
        ? { kind: "live", classes: ["live-text", "placeholder"], text: LIVE_PLACEHOLDER }
        : { kind: "live", classes: ["live-text"], text: state.liveText },
    );
  }
  if (state.micNote !== "" && !isTalking(state.talkState)) {
    boxes.push({ kind: "micNote", note: state.micNote });
  }
  if (state.keptWords !== "" && !recording) {
    boxes.push({ kind: "kept", note: state.keptNote, words: state.keptWords });
  }
  if (
    state.settings.showTextUnderBar === true &&
    state.talkState === "response" &&
    state.readingSource !== ""
  ) {
    boxes.push({ kind: "source", text: `🔊 ${state.readingSource}` });
  }
  return boxes;
}
