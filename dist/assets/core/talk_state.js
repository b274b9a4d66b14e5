// The talk bar's talk state as the bar shows it. The talk flow owns these fields and changes
// them; the bar only renders them.

/** @typedef {"idle" | "starting" | "recording" | "typing" | "response"} TalkState */

/**
 * What the talk flow shows on the bar.
 * @typedef {object} TalkFlowView
 * @property {TalkState} talkState
 * @property {string} statusText the bar's one status line
 * @property {boolean} engineReady the offline dictation is prepared
 * @property {number} micLevel last microphone level
 * @property {number} countdownSeconds the silence countdown as shown
 * @property {string} liveText the words heard so far, shown under the bar
 * @property {string} keptWords words that could not be typed, kept under the bar
 * @property {string} keptNote why the kept words are there
 * @property {string} micNote the microphone note, empty when there is none
 */

/**
 * The talk as the bar shows it: the talk flow's view and whether a reading is being spoken.
 * @typedef {TalkFlowView & {isReading: boolean}} TalkView
 */

export const STARTING_STATUS = "Starting the speech engine…";

/**
 * @param {number} silenceSeconds
 * @returns {TalkView}
 */
export function initialTalkView(silenceSeconds) {
  return {
    talkState: "idle",
    statusText: STARTING_STATUS,
    engineReady: false,
    isReading: false,
    micLevel: 0,
    countdownSeconds: silenceSeconds,
    liveText: "",
    keptWords: "",
    keptNote: "",
    micNote: "",
  };
}

/**
 * Talking: a talk is starting, recording or typing.
 * @param {TalkState} talkState
 */
export function isTalking(talkState) {
  return talkState === "starting" || talkState === "recording" || talkState === "typing";
}

/**
 * Talk is ready when the engine is and no start or typing runs.
 * @param {{engineReady: boolean, talkState: TalkState}} view
 */
export function isTalkReady(view) {
  return view.engineReady && view.talkState !== "starting" && view.talkState !== "typing";
}
