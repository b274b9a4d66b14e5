// The mini microphone as a pure function of the bar's state: its classes, labels, tooltip and
// the ring that shows the microphone's level while a talk is listening.

import { isTalkReady } from "./talk_state.js";

/** @typedef {import("./bar_view.js").BarState} BarState */

/**
 * @typedef {object} MiniView
 * @property {string[]} shellClasses
 * @property {string[]} buttonClasses
 * @property {string} label for assistive technology
 * @property {string} title the tooltip
 * @property {boolean} pressed
 * @property {string} ring the level ring's shadow while listening, else empty
 */

/** @param {BarState} state */
function listening(state) {
  return state.talkState === "starting" || state.talkState === "recording";
}

/**
 * The ring's width: 2 px and up to 5 more with the microphone's level.
 * @param {number} micLevel
 */
export function ringWidth(micLevel) {
  return 2 + Math.round(Math.min(1, micLevel / 45) * 5);
}

/**
 * @param {BarState} state
 * @returns {MiniView}
 */
export function miniView(state) {
  const talking = listening(state);
  const shellClasses = ["voice-shell", "mini-shell"];
  if (state.dragOver) shellClasses.push("is-drag-over");
  if (state.flashing) shellClasses.push("dead-press");
  const stateClass = talking ? "mini-listening" : isTalkReady(state) ? "mic-ready" : "mic-not-ready";
  return {
    shellClasses,
    buttonClasses: ["mini-mic", stateClass],
    label: talking ? "Stop talking and type the words" : "Talk",
    title: `${state.statusText}\nClick to ${talking ? "stop" : "talk"}. Double click to open the bar. Press and drag to move.`,
    pressed: talking,
    ring: talking
      ? `0 0 0 ${ringWidth(state.micLevel)}px rgba(92, 200, 255, 0.4), 0 0 10px rgba(92, 200, 255, 0.8)`
      : "",
  };
}
