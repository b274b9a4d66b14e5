// The talk flow of the bar, without any DOM: the talk state machine, the start, finish and stop
// of a talk, the silence countdown and continuous listening, the dictation events, the echo
// filter, the kept words and the talk keys. Everything it touches is handed in: the host channel,
// the clock, the timers, the current settings and the reading side. The UI renders snapshot().

import { countWords, tidyDictation } from "./dictation_words.js";
import { filterEcho } from "./echo_filter.js";
import { appendKeptWords, keptTextMessage } from "./kept_words.js";
import { nothingBeingRead } from "./reading_seam.js";
import { BrowserRecorder, browserMedia } from "./browser_recorder.js";
import { releaseDecision } from "./talk_keys.js";
import * as texts from "./talk_texts.js";
import { TranscriptTracker } from "./transcript_tracker.js";
import { VoiceReaderPauser } from "./voice_reader_pauser.js";

/** @typedef {"idle" | "starting" | "recording" | "typing" | "response"} TalkState */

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
 * @typedef {object} HostEvent
 * @property {string} event
 * @property {unknown} payload
 */

/**
 * @typedef {object} TalkHost
 * @property {boolean} insideApp the program's bridge is present
 * @property {(command: string, args?: Record<string, unknown>) => Promise<unknown>} invoke
 * @property {(event: string, handler: (event: HostEvent) => void) => Promise<() => void>} listen
 * @property {(op: string, args?: Record<string, unknown>) => Promise<unknown>} shell
 */

/**
 * @typedef {object} TalkTimers
 * @property {(callback: () => void, ms: number) => unknown} setTimeout
 * @property {(timer: unknown) => void} clearTimeout
 * @property {(callback: () => void, ms: number) => unknown} setInterval
 * @property {(timer: unknown) => void} clearInterval
 */

/**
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
 * @typedef {object} TalkView
 * @property {TalkState} talkState
 * @property {string} statusText
 * @property {boolean} engineReady
 * @property {boolean} talkReady Talk can be pressed: the engine is ready and no start or typing runs
 * @property {number} countdownSeconds
 * @property {number} micLevel
 * @property {string} liveText
 * @property {string} keptWords
 * @property {string} keptNote
 * @property {string} micNote
 */

/**
 * @typedef {object} TalkDependencies
 * @property {TalkHost} host
 * @property {{now: () => number}} clock milliseconds since 1970
 * @property {TalkTimers} timers
 * @property {() => TalkSettings} settings the current settings
 * @property {(settings: any) => void} applySettings makes a changed settings record current
 * @property {(view: TalkView) => void} [onChange] the talk's view changed
 * @property {() => void} [flash] flash the bar (the status text is already set)
 * @property {import("./reading_seam.js").ReadingSeam} [reading]
 * @property {() => RecorderLike} [createRecorder] the web view's own dictation, used outside the program
 * @property {{writeText: (text: string) => Promise<unknown>}} [webClipboard] the web view's clipboard
 * @property {(failure: unknown) => string} [errorText]
 */

const settleAfterStopMs = 250;
const recentTextsLimitMs = 800;
const tickMs = 100;
const noMicSoundAfterMs = 3000;
const soundWindowMs = 400;
const oneShotNoWordsMs = 10000;
const finalResultWaitMs = 3000;
const copilotStartPollMs = 50;
const copilotStartPolls = 60;
const levelOfSound = 3;

/** @param {unknown} failure */
function defaultErrorText(failure) {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return "That operation could not be completed.";
}

/** @param {TalkState} state */
export function isTalking(state) {
  return state === "starting" || state === "recording" || state === "typing";
}

/**
 * extendDeadline: a deadline never moves earlier.
 * @param {number} deadline
 * @param {number} now
 * @param {number} seconds
 */
export function extendDeadline(deadline, now, seconds) {
  return Math.max(deadline, now + seconds * 1000);
}

/**
 * The countdown as shown: the time left rounded up to a tenth of a second.
 * @param {number} deadline
 * @param {number} now
 */
export function remainingSeconds(deadline, now) {
  return Math.max(0, Math.ceil((deadline - now) / 100) / 10);
}

/** @param {unknown} answer */
function asTypingTarget(answer) {
  if (typeof answer !== "object" || answer === null) return null;
  const { title, isClaude } = /** @type {{title?: unknown, isClaude?: unknown}} */ (answer);
  if (typeof title !== "string") return null;
  return { title, isClaude: isClaude === true };
}

/** @param {unknown} value */
function stringsOf(value) {
  return Array.isArray(value) ? value.filter((item) => typeof item === "string") : [];
}

const ignore = () => {};

export class TalkController {
  /** @param {TalkDependencies} deps */
  constructor(deps) {
    this.host = deps.host;
    this.clock = deps.clock;
    this.timers = deps.timers;
    this.settings = deps.settings;
    this.applySettings = deps.applySettings;
    this.onChange = deps.onChange ?? ignore;
    this.flash = deps.flash ?? ignore;
    this.reading = deps.reading ?? nothingBeingRead();
    this.recorder = (deps.createRecorder ?? (() => new BrowserRecorder(browserMedia())))();
    this.webClipboard = deps.webClipboard ?? {
      writeText: (/** @type {string} */ text) => {
        /** @type {any} */
        const scope = globalThis;
        return scope.navigator.clipboard.writeText(text);
      },
    };
    this.errorText = deps.errorText ?? defaultErrorText;
    this.insideApp = this.host.insideApp;

    /** @type {TalkState} */
    this.state = "idle";
    this.talkRun = 0;
    this.startingAlready = false;
    /** @type {TypingTarget | null} */
    this.typingTarget = null;
    this.chunkText = "";
    this.liveText = "";
    this.heardWords = false;
    this.lastActivityAt = 0;
    this.lastSoundAt = 0;
    this.insertDeadline = 0;
    this.countdownSeconds = this.silenceSeconds();
    this.talkKeyHeld = false;
    this.busyTyping = false;
    this.finishingLastWords = false;
    /** @type {unknown} */
    this.finishTimer = null;
    this.nativeActive = false;
    this.micSoundSeen = false;
    this.micLevel = 0;
    this.micNote = "";
    this.micNoteUnfoldPending = false;
    this.engineReady = false;
    /** @type {string[]} */
    this.readerTexts = [];
    this.lastTyped = "";
    this.statusText = texts.engineStartingText;
    this.keptWords = "";
    this.keptNote = "";
    this.keptCopyGeneration = 0;
    this.copilotPressAt = 0;

    this.tracker = new TranscriptTracker();
    this.pauser = new VoiceReaderPauser((command, args) => this.host.invoke(command, args));

    /** @type {[TalkState, TalkState][]} changes of state whose native effects are still due */
    this.dueEffects = [];
    /** @type {unknown} */
    this.effectsTimer = null;
    /** @type {unknown} */
    this.tickTimer = null;
    /** @type {unknown} */
    this.micWarningTimer = null;
    this.tickSilenceSeconds = 0;
    this.disposed = false;
    this.changeQueued = false;
    /** @type {(() => void)[]} */
    this.removeListeners = [];
    /** @type {Map<string, {Pressed?: () => void, Released?: () => void}>} */
    this.shortcutHandlers = new Map();
    /** @type {string | null} */
    this.registeredHotkeys = null;
    /** The refusal of the latest registration of the hotkeys, empty when they all registered. */
    this.hotkeysRefused = "";
    /** @type {Promise<void>} */
    this.hotkeyWork = Promise.resolve();
  }

  // ---------------------------------------------------------------- the view

  /** @returns {TalkView} */
  snapshot() {
    return {
      talkState: this.state,
      statusText: this.statusText,
      engineReady: this.engineReady,
      talkReady: this.engineReady && this.state !== "starting" && this.state !== "typing",
      countdownSeconds: this.countdownSeconds,
      micLevel: this.micLevel,
      liveText: this.liveText,
      keptWords: this.keptWords,
      keptNote: this.keptNote,
      micNote: this.micNote,
    };
  }

  changed() {
    if (this.changeQueued) return;
    this.changeQueued = true;
    queueMicrotask(() => {
      this.changeQueued = false;
      this.onChange(this.snapshot());
    });
  }

  /** @param {string} text */
  setStatus(text) {
    this.statusText = text;
    this.changed();
  }

  /** @param {string} text */
  flashStatus(text) {
    this.setStatus(text);
    this.flash();
  }

  // ---------------------------------------------------------------- helpers

  now() {
    return this.clock.now();
  }

  silenceSeconds() {
    return this.settings().silenceSeconds;
  }

  /** @param {number} ms */
  sleep(ms) {
    return new Promise((resolve) => this.timers.setTimeout(() => resolve(undefined), ms));
  }

  /**
   * Sends a command whose answer and failure do not matter, only inside the program.
   * @param {string} command
   * @param {Record<string, unknown>} [args]
   */
  send(command, args) {
    if (!this.insideApp) return;
    this.host.invoke(command, args).catch(ignore);
  }

  /** @param {string} text */
  pressLog(text) {
    this.send("press_log", { text: `${texts.pressLogStamp(this.now())} ${text}` });
  }

  // ---------------------------------------------------------------- state and its effects

  /** @param {TalkState} next */
  setState(next) {
    const previous = this.state;
    if (previous === next) return;
    this.state = next;
    if (next === "idle") this.talkKeyHeld = false;
    if (next === "recording") this.startRecordingTick();
    else if (previous === "recording") this.stopRecordingTick();
    this.dueEffects.push([previous, next]);
    if (this.effectsTimer === null) {
      this.effectsTimer = this.timers.setTimeout(() => {
        this.effectsTimer = null;
        this.runDueEffects();
      }, 0);
    }
    if (!isTalking(next)) this.unfoldForMicNote();
    this.changed();
  }

  /** The native effects of the state changes so far, each change seen once, in order. */
  runDueEffects() {
    if (this.effectsTimer !== null) this.timers.clearTimeout(this.effectsTimer);
    this.effectsTimer = null;
    const due = this.dueEffects;
    this.dueEffects = [];
    for (const [from, to] of due) {
      if (isTalking(from) !== isTalking(to))
        this.send("set_talk_state", { talking: isTalking(to) });
      if (to === "recording") this.send("mute_other_programs");
      if (from === "recording") this.send("unmute_other_programs");
      if (to === "idle" || to === "response") this.pauser.talkEnded();
    }
  }

  // ---------------------------------------------------------------- the bar opens and goes away

  /** The bar opened: listen to the native side, register the hotkeys, prepare the engine. */
  async open() {
    this.send("set_talk_state", { talking: false });
    if (this.insideApp) {
      this.listenTo("native-speech", (payload) => this.onNativeSpeech(payload));
      this.listenTo("native-speech-notice", (payload) => this.onNotice(payload));
      this.listenTo("native-speech-level", (payload) => this.onLevel(payload));
      this.listenTo("native-speech-error", (payload) => this.onDictationError(payload));
      this.listenTo("native-speech-mic-missing", (payload) => this.onMicMissing(payload));
      this.listenTo("copilot-key", (payload) => this.onCopilotKey(payload));
      this.listenTo("copilot-key-missed-release", () =>
        this.setStatus(texts.copilotMissedReleaseText),
      );
      this.listenTo("shortcut", (payload) => this.onShortcut(payload));
      this.settingsChanged();
    }
    await this.prepareEngine();
    // The engine is usually ready only after the hotkeys were registered: a refusal of theirs
    // would be gone at once under the ready text, so it is shown again.
    if (!this.engineReady || this.disposed) return;
    await this.hotkeyWork;
    if (this.hotkeysRefused !== "" && this.statusText === texts.readyText) {
      this.setStatus(this.hotkeysRefused);
    }
  }

  async prepareEngine() {
    if (!this.insideApp) {
      this.setStatus(texts.needsAppText);
      return;
    }
    try {
      await this.host.invoke("prepare_native_dictation");
      this.engineReady = true;
      this.setStatus(texts.readyText);
    } catch (failure) {
      this.setStatus(texts.engineFailedText(this.errorText(failure)));
    }
  }

  /**
   * @param {string} event
   * @param {(payload: unknown) => void} handler
   */
  listenTo(event, handler) {
    this.host
      .listen(event, (received) => {
        if (!this.disposed) handler(received?.payload);
      })
      .then((remove) => {
        if (this.disposed) remove();
        else this.removeListeners.push(remove);
      }, ignore);
  }

  /** The bar goes away. */
  dispose() {
    if (this.disposed) return;
    this.disposed = true;
    this.runDueEffects();
    this.send("set_talk_state", { talking: false });
    if (this.state === "recording") this.send("unmute_other_programs");
    this.pauser.talkEnded();
    this.talkRun++;
    this.cancelFinishTimer();
    this.recorder.cancel();
    this.reading.stopSpeech();
    this.stopRecordingTick();
    for (const remove of this.removeListeners) remove();
    this.removeListeners = [];
    if (this.insideApp) this.hotkeyWork = this.hotkeyWork.then(() => this.unregisterHotkeys());
  }

  /**
   * The settings changed: the hotkeys are registered again when they changed, and the countdown
   * restarts when the silence length changed during a recording.
   */
  settingsChanged() {
    const settings = this.settings();
    if (this.state === "recording" && settings.silenceSeconds !== this.tickSilenceSeconds) {
      this.startRecordingTick();
    }
    if (!this.insideApp || this.disposed) return;
    const hotkeys = JSON.stringify([
      settings.talkHotkey,
      settings.talkHotkeyMode,
      settings.readHotkey,
    ]);
    if (hotkeys === this.registeredHotkeys) return;
    this.registeredHotkeys = hotkeys;
    this.hotkeyWork = this.hotkeyWork.then(async () => {
      await this.unregisterHotkeys();
      const current = this.settings();
      const failed = await this.registerHotkeys(
        current.talkHotkey,
        current.talkHotkeyMode,
        current.readHotkey,
      );
      this.hotkeysRefused = failed.length > 0 ? texts.hotkeysTakenText(failed) : "";
      if (this.hotkeysRefused !== "") this.setStatus(this.hotkeysRefused);
    });
  }

  // ---------------------------------------------------------------- hotkeys and talk keys

  /**
   * Registers the talk and read hotkeys; answers the hotkeys that could not be registered.
   * @param {unknown} talkHotkey
   * @param {unknown} mode
   * @param {unknown} readHotkey
   * @returns {Promise<string[]>}
   */
  async registerHotkeys(talkHotkey, mode, readHotkey) {
    if (!this.insideApp) return [];
    await this.host.shell("shortcutUnregisterAll").catch(ignore);
    this.shortcutHandlers = new Map();
    /** @type {string[]} */
    const failed = [];
    /**
     * @param {unknown} hotkey
     * @param {{Pressed?: () => void, Released?: () => void}} handlers
     */
    const register = async (hotkey, handlers) => {
      if (typeof hotkey !== "string" || hotkey === "") return;
      try {
        await this.host.shell("shortcutRegister", { shortcut: hotkey });
        this.shortcutHandlers.set(hotkey, handlers);
      } catch {
        failed.push(hotkey);
      }
    };
    await register(
      talkHotkey,
      mode === "pushToTalk"
        ? { Pressed: () => this.talkPressed(), Released: () => this.talkReleased() }
        : { Pressed: () => this.talkPressed() },
    );
    await register(readHotkey, { Pressed: () => this.reading.readSelection() });
    return failed;
  }

  async unregisterHotkeys() {
    this.shortcutHandlers = new Map();
    if (!this.insideApp) return;
    await this.host.shell("shortcutUnregisterAll").catch(ignore);
  }

  /** @param {unknown} payload */
  onShortcut(payload) {
    if (typeof payload !== "object" || payload === null) return;
    const { shortcut, state } = /** @type {{shortcut?: unknown, state?: unknown}} */ (payload);
    if (typeof shortcut !== "string" || (state !== "Pressed" && state !== "Released")) return;
    this.shortcutHandlers.get(shortcut)?.[state]?.();
  }

  talkPressed() {
    if (this.settings().talkHotkeyMode === "toggle") {
      if (this.state === "recording" || this.state === "starting") this.finishTalk();
      else this.pressTalk();
      return;
    }
    this.talkKeyHeld = true;
    this.pressLog(texts.hotkeyDownLine(this.state));
    this.pressTalk();
  }

  talkReleased() {
    this.pressLog(texts.hotkeyUpLine(this.state));
    this.talkKeyHeld = false;
    if (this.state !== "recording" && this.state !== "starting") return;
    if (releaseDecision(Infinity, this.heardWords) === "finish") this.finishTalk();
    else this.keepListeningAfterRelease(null);
  }

  /** @param {unknown} payload */
  async onCopilotKey(payload) {
    if (payload !== "pressed" && payload !== "released") return;
    this.pressLog(texts.copilotLine(payload, this.state));
    if (payload === "pressed") {
      if (this.state === "recording" || this.state === "starting") {
        this.copilotPressAt = 0;
        this.finishTalk();
      } else {
        this.copilotPressAt = this.now();
        this.talkKeyHeld = true;
        this.pressTalk();
      }
      return;
    }
    this.talkKeyHeld = false;
    const start = this.copilotPressAt;
    this.copilotPressAt = 0;
    if (start === 0) return;
    const held = this.now() - start;
    if (releaseDecision(held, this.heardWords) === "keepListening") {
      this.keepListeningAfterRelease(held);
      return;
    }
    for (let poll = 0; poll < copilotStartPolls && this.state === "starting"; poll++) {
      await this.sleep(copilotStartPollMs);
      if (this.disposed) return;
    }
    if (this.state === "recording" || this.state === "starting") this.finishTalk();
  }

  /** @param {number | null} held */
  keepListeningAfterRelease(held) {
    if (this.state !== "recording" && this.state !== "starting") return;
    this.pressLog(texts.letGoLine(held, this.state));
    this.lastActivityAt = this.now();
    this.insertDeadline = this.lastActivityAt + this.silenceSeconds() * 1000;
    this.setStatus(texts.keepListeningText);
  }

  // ---------------------------------------------------------------- Talk

  /** Talk: starts a talk unless one is starting, recording or typing. */
  async pressTalk() {
    const state = this.state;
    if (
      this.startingAlready ||
      state === "starting" ||
      state === "typing" ||
      state === "recording"
    ) {
      this.pressLog(texts.pressIgnoredLine(state, this.startingAlready));
      if (state === "typing") this.flashStatus(texts.stillTypingText);
      return;
    }
    this.pressLog(texts.pressStartsLine(state));
    this.startingAlready = true;
    try {
      await this.startTalk();
    } finally {
      this.startingAlready = false;
      this.pressLog(texts.startDoneLine(this.state));
    }
  }

  /** The mini microphone: finishes a talk that runs, or starts one when Talk is ready. */
  miniMicClick() {
    if (this.state === "recording" || this.state === "starting") this.finishTalk();
    else if (this.engineReady && this.state !== "typing") this.pressTalk();
  }

  async startTalk() {
    const run = ++this.talkRun;
    this.runDueEffects();
    this.reading.stopSpeech();
    this.recorder.cancel();
    this.readerTexts = [...this.reading.queuedSpokenTexts()];
    if (this.insideApp) {
      this.pauser.talkStarted();
      this.host.invoke("claude_reply_state").then((answer) => this.addReplyTexts(answer), ignore);
    }
    this.reading.emptyQueue();
    this.reading.clearReadingSource();
    this.chunkText = "";
    this.tracker.reset();
    this.finishingLastWords = false;
    this.cancelFinishTimer();
    this.heardWords = false;
    this.micSoundSeen = false;
    this.lastSoundAt = 0;
    this.lastActivityAt = this.now();
    this.liveText = "";
    this.micLevel = 0;
    this.countdownSeconds = this.silenceSeconds();
    this.insertDeadline = this.lastActivityAt + this.silenceSeconds() * 1000;
    this.changed();

    /** @type {TypingTarget | null} */
    let target = null;
    if (this.insideApp) {
      try {
        target = asTypingTarget(await this.host.invoke("capture_typing_target"));
      } catch {
        target = null;
      }
    }
    this.typingTarget = target;
    const title = target === null ? null : target.title;
    this.send("show_bar_without_focus");
    this.setState("starting");
    this.setStatus(texts.startingMessage(title));
    if (title !== null) this.send("return_to_typing_target");

    try {
      if (this.insideApp) {
        this.nativeActive = true;
        try {
          await this.host.invoke("start_native_dictation");
        } catch (failure) {
          if (this.talkRun !== run) return;
          this.nativeActive = false;
          this.setState("idle");
          this.setStatus(texts.dictationStartFailedText(this.errorText(failure)));
          return;
        }
        if (this.talkRun !== run) {
          this.nativeActive = false;
          await this.host.invoke("stop_native_dictation").catch(ignore);
          return;
        }
      } else {
        await this.recorder.start(
          () => this.onRecorderActivity(),
          (text) => this.showWords(text),
        );
        if (this.talkRun !== run) {
          this.recorder.cancel();
          return;
        }
      }
      if (this.talkRun !== run) return;
      this.setState("recording");
      this.setStatus(texts.listeningMessage(title, this.settings().continuousListening));
    } catch (failure) {
      if (this.talkRun !== run) return;
      this.nativeActive = false;
      this.send("stop_native_dictation");
      this.setState("idle");
      this.setStatus(texts.microphoneRequiredText(this.errorText(failure)));
    }
  }

  /** @param {unknown} answer the Claude reply state */
  addReplyTexts(answer) {
    if (typeof answer !== "object" || answer === null) return;
    const { recent, latest } = /** @type {{recent?: unknown, latest?: unknown}} */ (answer);
    this.readerTexts.push(...stringsOf(recent));
    if (typeof latest === "string") this.readerTexts.push(latest);
  }

  onRecorderActivity() {
    if (!this.heardWords) return;
    this.lastSoundAt = this.now();
    this.insertDeadline = extendDeadline(
      this.insertDeadline,
      this.lastSoundAt,
      this.silenceSeconds(),
    );
  }

  // ---------------------------------------------------------------- finishing

  /** Ends the talk: stops the dictation and types its words into the target. */
  async finishTalk() {
    this.send("mark_talk_released");
    if (this.busyTyping) return;
    this.busyTyping = true;
    this.talkKeyHeld = false;
    const run = this.talkRun;
    const target = this.typingTarget;
    this.setState("typing");
    this.liveText = "";
    this.setStatus(texts.typingText);
    // The words that would be lost if a step failed now.
    let unsent = "";
    try {
      if (this.nativeActive) {
        await this.host.invoke("stop_native_dictation");
        await this.sleep(settleAfterStopMs);
        this.nativeActive = false;
      }
      const recording = await this.recorder.stop();
      this.micLevel = 0;
      const text = tidyDictation(
        recording.transcription !== "" ? recording.transcription : this.chunkText,
      );
      unsent = text;
      if (this.talkRun !== run) return;
      if (text === "") {
        this.setState("idle");
        this.pressLog(texts.noWordsLine);
        this.setStatus(texts.noWordsText);
        return;
      }
      const kept = await this.dropReaderEcho(text);
      unsent = kept;
      if (this.talkRun !== run) return;
      if (kept === "") {
        this.setState("idle");
        this.pressLog(texts.onlyReaderLine);
        this.setStatus(texts.onlyReaderText);
        return;
      }
      await this.host.invoke("type_into_typing_target", {
        text: kept,
        pressEnter: this.settings().pressEnterAfterTyping === true,
      });
      unsent = "";
      this.pressLog(
        texts.typedLine(countWords(kept), target === null ? "the window" : target.title),
      );
      this.lastTyped = kept;
      if (this.mayConclude(run)) {
        this.setState("idle");
        this.setStatus(
          this.settings().readClaudeReplies === true && target !== null && target.isClaude
            ? texts.typedForClaudeText
            : texts.typedIntoText(target === null ? "the window" : target.title),
        );
      }
    } catch (failure) {
      const conclude = this.mayConclude(run);
      if (conclude) this.setState("idle");
      this.pressLog(texts.finishFailedLine(this.errorText(failure)));
      const words =
        unsent !== "" ? unsent : this.talkRun === run ? tidyDictation(this.chunkText) : "";
      if (words !== "") this.keepWords(words, failure, target, conclude);
      else if (conclude) this.setStatus(this.errorText(failure));
    } finally {
      this.busyTyping = false;
    }
  }

  /**
   * A finish that waited may still set the state and the status: its talk is still the current
   * one, or nothing else has started since a stop.
   * @param {number} run
   */
  mayConclude(run) {
    return this.talkRun === run || this.state === "idle";
  }

  /**
   * The text without the stretches that repeat what was being read aloud or Claude's recent texts.
   * @param {string} text
   * @returns {Promise<string>}
   */
  async dropReaderEcho(text) {
    const recent = this.insideApp ? await this.recentClaudeTexts() : [];
    return filterEcho(text, [...this.readerTexts, ...recent]).kept;
  }

  /** @returns {Promise<string[]>} the transcript texts, or none when they take too long */
  recentClaudeTexts() {
    return new Promise((resolve) => {
      const timer = this.timers.setTimeout(() => resolve([]), recentTextsLimitMs);
      this.host.invoke("recent_claude_texts").then(
        (answer) => {
          this.timers.clearTimeout(timer);
          resolve(stringsOf(answer));
        },
        () => {
          this.timers.clearTimeout(timer);
          resolve([]);
        },
      );
    });
  }

  /** Stops the talk or the reading at once. @param {string} [message] */
  stopEverything(message) {
    this.reading.endReplyReading();
    this.talkRun++;
    this.recorder.cancel();
    this.reading.stopSpeech();
    this.nativeActive = false;
    this.micLevel = 0;
    this.send("stop_native_dictation");
    this.reading.clearReadingSource();
    this.liveText = "";
    this.heardWords = false;
    this.chunkText = "";
    this.finishingLastWords = false;
    this.cancelFinishTimer();
    this.talkKeyHeld = false;
    this.setState("idle");
    this.setStatus(message ?? texts.stoppedText);
  }

  cancelFinishTimer() {
    if (this.finishTimer !== null) this.timers.clearTimeout(this.finishTimer);
    this.finishTimer = null;
  }

  // ---------------------------------------------------------------- kept words

  /**
   * Keeps words that could not be typed and copies all kept words to the clipboard.
   * @param {string} words
   * @param {unknown} failure
   * @param {TypingTarget | null} target
   * @param {boolean} [showStatus] the note also becomes the status text
   */
  keepWords(words, failure, target, showStatus = true) {
    const reason = this.errorText(failure);
    const title = target === null ? null : target.title;
    this.keptWords = appendKeptWords(this.keptWords, words);
    this.keptNote = keptTextMessage(title, reason, false);
    if (showStatus) this.statusText = this.keptNote;
    const generation = ++this.keptCopyGeneration;
    if (this.reading.isMini()) this.reading.leaveMini();
    this.changed();
    this.copyToClipboard(this.keptWords).then(() => {
      if (this.keptCopyGeneration !== generation) return;
      this.keptNote = keptTextMessage(title, reason, true);
      if (showStatus) this.statusText = this.keptNote;
      this.changed();
    }, ignore);
  }

  /** @param {string} text */
  copyToClipboard(text) {
    if (this.insideApp) return this.host.shell("clipboardWriteText", { text });
    return Promise.resolve().then(() => this.webClipboard.writeText(text));
  }

  /** The Copy button of the kept words. */
  async copyKeptWords() {
    try {
      await this.webClipboard.writeText(this.keptWords);
      this.setStatus(texts.copiedText);
    } catch {
      this.setStatus(texts.copyFailedText);
    }
  }

  /** The Clear button of the kept words. */
  clearKeptWords() {
    this.keptWords = "";
    this.keptNote = "";
    this.changed();
  }

  /** The OK button of the microphone note. */
  dismissMicNote() {
    this.micNote = "";
    this.changed();
  }

  unfoldForMicNote() {
    if (!this.micNoteUnfoldPending || isTalking(this.state)) return;
    this.micNoteUnfoldPending = false;
    if (this.reading.isMini()) this.reading.leaveMini();
  }

  // ---------------------------------------------------------------- dictation events

  /** @param {unknown} payload */
  onNativeSpeech(payload) {
    if (!this.nativeActive || typeof payload !== "object" || payload === null) return;
    const { text, isFinal } = /** @type {{text?: unknown, isFinal?: unknown}} */ (payload);
    if (typeof text !== "string" || typeof isFinal !== "boolean") return;
    this.showWords(this.tracker.update({ text, isFinal }));
    if (this.finishingLastWords && isFinal && !this.tracker.hasPending()) {
      this.finishingLastWords = false;
      this.cancelFinishTimer();
      this.insertChunk();
    }
  }

  /** @param {unknown} payload */
  onNotice(payload) {
    if (this.nativeActive && typeof payload === "string") this.setStatus(payload);
  }

  /** @param {unknown} payload */
  onLevel(payload) {
    if (!this.nativeActive || typeof payload !== "number" || !Number.isFinite(payload)) return;
    this.micLevel = payload;
    if (payload > levelOfSound) this.micSoundSeen = true;
    this.changed();
  }

  /** @param {unknown} payload */
  onDictationError(payload) {
    if (!this.nativeActive || typeof payload !== "string") return;
    this.nativeActive = false;
    this.recorder.cancel();
    this.setState("idle");
    this.setStatus(texts.dictationErrorText(payload));
  }

  /** @param {unknown} payload */
  onMicMissing(payload) {
    if (typeof payload !== "string") return;
    this.micNote = payload;
    this.changed();
    if (payload === "") return;
    this.flashStatus(payload);
    this.micNoteUnfoldPending = true;
    this.unfoldForMicNote();
  }

  // ---------------------------------------------------------------- countdown and chunks

  /** New words of the current chunk. @param {string} text */
  showWords(text) {
    this.chunkText = text;
    if (/\S/.test(text)) {
      const now = this.now();
      this.heardWords = true;
      this.lastSoundAt = now;
      this.lastActivityAt = now;
      this.liveText = text;
      this.insertDeadline = extendDeadline(this.insertDeadline, now, this.silenceSeconds());
    }
    this.changed();
  }

  startRecordingTick() {
    this.stopRecordingTick();
    this.tickSilenceSeconds = this.silenceSeconds();
    this.micWarningTimer = this.timers.setTimeout(() => {
      this.micWarningTimer = null;
      if (!this.micSoundSeen) this.setStatus(texts.noMicSoundText);
    }, noMicSoundAfterMs);
    this.tickTimer = this.timers.setInterval(() => this.recordingTick(), tickMs);
  }

  stopRecordingTick() {
    if (this.tickTimer !== null) this.timers.clearInterval(this.tickTimer);
    if (this.micWarningTimer !== null) this.timers.clearTimeout(this.micWarningTimer);
    this.tickTimer = null;
    this.micWarningTimer = null;
  }

  recordingTick() {
    if (this.state !== "recording") return;
    const now = this.now();
    const settings = this.settings();
    if (this.talkKeyHeld) {
      this.lastActivityAt = now;
      this.insertDeadline = now + settings.silenceSeconds * 1000;
      this.countdownSeconds = settings.silenceSeconds;
      this.changed();
      return;
    }
    if (!this.heardWords) {
      this.countdownSeconds = settings.silenceSeconds;
      this.changed();
      const quiet = now - this.lastActivityAt;
      if (!settings.continuousListening && this.lastActivityAt !== 0 && quiet > oneShotNoWordsMs) {
        this.stopEverything(texts.noWordsStoppedText);
      } else if (
        settings.autoStopSeconds > 0 &&
        this.lastActivityAt !== 0 &&
        quiet > settings.autoStopSeconds * 1000
      ) {
        this.stopEverything(texts.longSilenceText);
      }
      return;
    }
    if (now - this.lastSoundAt < soundWindowMs) {
      this.insertDeadline = extendDeadline(this.insertDeadline, now, settings.silenceSeconds);
    }
    const remaining = remainingSeconds(this.insertDeadline, now);
    this.countdownSeconds = remaining;
    this.changed();
    if (remaining === 0 && !this.busyTyping) this.insertNow();
  }

  /** "➤" and the end of the countdown. */
  insertNow() {
    if (this.settings().continuousListening) this.insertChunk();
    else this.finishTalk();
  }

  /** Types the current chunk while the dictation keeps listening. */
  async insertChunk() {
    if (this.busyTyping) return;
    if (this.nativeActive && this.tracker.hasPending()) {
      if (!this.finishingLastWords) {
        this.finishingLastWords = true;
        this.setStatus(texts.finishingLastWordsText);
        this.cancelFinishTimer();
        this.finishTimer = this.timers.setTimeout(() => {
          this.finishTimer = null;
          if (!this.finishingLastWords || !this.nativeActive) return;
          this.finishingLastWords = false;
          this.tracker.acceptPending();
          this.insertChunk();
        }, finalResultWaitMs);
      }
      return;
    }
    this.finishingLastWords = false;
    this.cancelFinishTimer();
    this.busyTyping = true;
    const run = this.talkRun;
    try {
      const text = tidyDictation(this.chunkText);
      this.tracker.nextChunk();
      this.chunkText = "";
      this.heardWords = false;
      this.liveText = "";
      this.lastActivityAt = this.now();
      this.insertDeadline = this.lastActivityAt + this.silenceSeconds() * 1000;
      this.countdownSeconds = this.silenceSeconds();
      this.changed();
      if (text === "" || this.talkRun !== run) return;
      const kept = await this.dropReaderEcho(text);
      if (this.talkRun !== run) return;
      if (kept === "") {
        this.setStatus(texts.onlyReaderChunkText);
        return;
      }
      try {
        await this.host.invoke("type_into_typing_target", {
          text: kept,
          pressEnter: this.settings().pressEnterAfterTyping === true,
        });
      } catch (failure) {
        this.keepWords(kept, failure, this.typingTarget);
        return;
      }
      this.lastTyped = kept;
      this.keptCopyGeneration++;
      if (this.talkRun === run && this.state === "recording") this.setStatus(texts.insertedText);
    } catch (failure) {
      this.setStatus(this.errorText(failure));
    } finally {
      this.busyTyping = false;
    }
  }

  /** "＋": more time before the words go in. */
  extendCountdown() {
    const add = this.settings().addSeconds;
    this.insertDeadline += add * 1000;
    this.countdownSeconds = Math.round((this.countdownSeconds + add) * 10) / 10;
    this.changed();
  }

  /** "∞"/"1": switches continuous listening. */
  toggleContinuous() {
    const settings = this.settings();
    const on = !settings.continuousListening;
    this.applySettings({ ...settings, continuousListening: on });
    this.setStatus(on ? texts.continuousOnText : texts.continuousOffText);
  }

  // ---------------------------------------------------------------- for the reading side

  /**
   * A reading of a selection or a dropped text takes over: a talk that runs ends without typing.
   * @returns {number} the reading's run
   */
  readingTakesOver() {
    const run = ++this.talkRun;
    this.recorder.cancel();
    if (this.nativeActive) {
      this.nativeActive = false;
      this.send("stop_native_dictation");
    }
    return run;
  }

  /** @param {TalkState} state the reading side enters "response" or returns to "idle" */
  enterState(state) {
    this.setState(state);
  }
}
