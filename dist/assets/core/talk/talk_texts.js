// The talk bar's status texts and press-log lines.

export const needsAppText = "Dictation needs the installed Windows application.";
export const readyText = "Ready — click into a text box, then press Talk";
export const stillTypingText =
  "Still typing the last words, so Talk did not start. Press Talk again in a moment.";
export const typingText = "Typing…";
export const noWordsText = "No words heard — nothing was typed. Press Talk to try again.";
export const onlyReaderText =
  "Only the voice reader was heard, so nothing was typed. Press Talk to try again.";
export const typedForClaudeText = "Typed - I'll read Claude's reply when it comes.";
export const stoppedText = "Stopped. Press Talk when you are ready.";
export const copilotMissedReleaseText =
  "The Copilot key's letting go did not reach Quillomead (often a window running as administrator was in front), so I went by the Win and Shift keys instead.";
export const noMicSoundText =
  "No microphone sound is reaching the app. Windows may be using a different microphone.";
export const noWordsStoppedText = "No words heard — stopped listening. Press Talk when ready.";
export const longSilenceText = "Stopped after a long silence. Press Talk when ready.";
export const keepListeningText = "Listening. Talk now, I type it when you pause.";
export const finishingLastWordsText = "Finishing the last words…";
export const onlyReaderChunkText =
  "Only the voice reader was heard, so nothing was typed. Keep talking.";
export const insertedText = "Inserted — keep talking, or press ■ to stop.";
export const continuousOnText =
  "Continuous listening ON — after each pause the words go in and I keep listening until ■.";
export const continuousOffText =
  "Continuous listening OFF — one go: the words go in, then I stop listening.";
export const copiedText = "Copied. Paste your words where you want them.";
export const copyFailedText = "Copying failed. Select the words and press Ctrl+C.";

/** @param {string} error */
export const engineFailedText = (error) => `Speech engine failed to start: ${error}`;

/** @param {string | null} title */
export function startingMessage(title) {
  return title === null
    ? "Starting the microphone. There is no window to type into, so your words will be kept here…"
    : `Starting the microphone for "${title}"…`;
}

/**
 * @param {string | null} title
 * @param {boolean} continuous
 */
export function listeningMessage(title, continuous) {
  if (title === null) {
    return continuous
      ? "Listening. There is no window to type into, so your words will be kept here; keeps going until ■ Stop"
      : "Listening. There is no window to type into, so your words will be kept here, then I stop (one-shot)";
  }
  return continuous
    ? `Listening — pause to insert into "${title}"; keeps going until ■ Stop`
    : `Listening — pause to insert into "${title}", then I stop (one-shot)`;
}

/** @param {string} error */
export const dictationStartFailedText = (error) =>
  `${error} The offline speech engine did not start, so nothing was recorded. Press Talk to try again.`;

/** @param {string} error */
export const microphoneRequiredText = (error) => `${error} Microphone access is required.`;

/** @param {string} error */
export const dictationErrorText = (error) => `${error} Press Talk to try again.`;

/** @param {string} title */
export const typedIntoText = (title) => `Typed into "${title}". Press Talk for more.`;

/** @param {string[]} hotkeys */
export const hotkeysTakenText = (hotkeys) =>
  `Hotkey already in use by another app: ${hotkeys.join(", ")}. Pick another in Settings.`;

// Press-log lines.

/**
 * @param {string} state
 * @param {boolean} startingAlready
 */
export const pressIgnoredLine = (state, startingAlready) =>
  `press ignored, state ${state}, starting already ${startingAlready}`;
/** @param {string} state */
export const pressStartsLine = (state) => `press starts the mic, state ${state}`;
/** @param {string} state */
export const startDoneLine = (state) => `start done, state ${state}`;
export const noWordsLine = "finish, no words heard";
export const onlyReaderLine = "finish, only the voice reader was heard";
/**
 * @param {number} words
 * @param {string} title
 */
export const typedLine = (words, title) => `finish, typed ${words} words into "${title}"`;
/** @param {string} error */
export const finishFailedLine = (error) => `finish failed, ${error}`;
/** @param {string} state */
export const hotkeyDownLine = (state) => `hotkey down, state ${state}`;
/** @param {string} state */
export const hotkeyUpLine = (state) => `hotkey up, state ${state}`;
/**
 * @param {string} payload
 * @param {string} state
 */
export const copilotLine = (payload, state) => `copilot ${payload}, state ${state}`;
/**
 * @param {number | null} heldMs
 * @param {string} state
 */
export const letGoLine = (heldMs, state) =>
  `let go before any words${heldMs === null ? "" : ` after ${heldMs} ms`}, keeps listening, state ${state}`;

/**
 * The local time of day as a press-log stamp: hours, minutes, seconds and milliseconds.
 * @param {number} epochMs
 */
export function pressLogStamp(epochMs) {
  const time = new Date(epochMs);
  const two = (/** @type {number} */ value) => String(value).padStart(2, "0");
  return `${two(time.getHours())}:${two(time.getMinutes())}:${two(time.getSeconds())}.${String(
    time.getMilliseconds(),
  ).padStart(3, "0")}`;
}
