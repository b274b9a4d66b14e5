// What the talk flow is given and what it gives back: the host channel, the timers, the
// settings it reads, the web view's recorder and clipboard, the reading side, and its view.

/** @typedef {import("../talk_state.js").TalkState} TalkState */

/**
 * The settings the talk flow reads (the bar's settings record holds more).
 * @typedef {object} TalkSettings
 * @property {number} silenceSeconds
 * @property {number} addSeconds
 * @property {number} autoStopSeconds
 * @property {boolean} continuousListening
 * @property {boolean} pressEnterAfterTyping
 * @property {boolean} readClaudeReplies
 * @property {string} talkHotkey
 * @property {string} talkHotkeyMode
 * @property {string} readHotkey
 */

/**
 * @typedef {object} TalkHost
 * @property {boolean} insideApp the program's bridge is present
 * @property {(command: string, args?: Record<string, unknown>) => Promise<unknown>} invoke
 * @property {import("../listener_scope.js").ListenFunction} listen
 * @property {() => Promise<import("../../host/shortcuts.js").Shortcuts>} shortcuts the shell's
 *   system-wide shortcuts
 * @property {() => Promise<import("../../host/clipboard.js").Clipboard>} clipboard the shell's
 *   clipboard
 */

/**
 * @typedef {object} TalkTimers
 * @property {(callback: () => void, ms: number) => unknown} setTimeout
 * @property {(timer: unknown) => void} clearTimeout
 * @property {(callback: () => void, ms: number) => unknown} setInterval
 * @property {(timer: unknown) => void} clearInterval
 */

/**
 * The dictation used outside the program (the web view's own, browser_recorder.js).
 * @typedef {object} RecorderLike
 * @property {(onActivity: () => void, onTranscript: (text: string) => void) => Promise<void>} start
 * @property {() => Promise<{transcription: string}>} stop
 * @property {() => void} cancel
 */

/**
 * @typedef {object} TypingTarget
 * @property {string} title
 * @property {boolean} isClaude
 */

/**
 * What the bar shows of the talk.
 * @typedef {import("../talk_state.js").TalkFlowView & {talkReady: boolean}} TalkSnapshot
 */

/**
 * @typedef {object} TalkDependencies
 * @property {TalkHost} host
 * @property {{now: () => number}} clock milliseconds since 1970
 * @property {TalkTimers} timers
 * @property {() => TalkSettings} settings the current settings
 * @property {(settings: any) => void} applySettings makes a changed settings record current
 * @property {() => RecorderLike} createRecorder the web view's own dictation, used outside the program
 * @property {{writeText: (text: string) => Promise<unknown>}} webClipboard the web view's clipboard
 * @property {(view: TalkSnapshot) => void} [onChange] the talk's view changed
 * @property {() => void} [flash] flash the bar (the status text is already set)
 * @property {import("./reading_seam.js").ReadingSeam} [reading] the reading side; without it
 *   nothing is ever being read
 * @property {(failure: unknown) => string} [errorText] the shown text of a failure (errors.js)
 */

export {};
