// The talk flow of the bar, without any DOM: the talk state, the status, the words heard, the
// runs (talk_runs.js), the bar's opening and going away, the stop of a talk, and the snapshot the
// UI renders. The jobs live beside it, each owning its own state and changing the controller's
// only through its methods: the start with the typing target and the echo references
// (talk_start.js), the talk keys with the held key (talk_key_handlers.js), the silence countdown
// (silence_countdown.js), the typing of the words with its busy mark and the text typed last
// (talk_typing.js), the kept words and the clipboard (kept_words.js), the dictation with whether
// it is active and ready and its level (dictation_events.js) and the effects bound to the state
// (state_effects.js). Everything it touches is handed in (talk_dependencies.js): the host channel,
// the clock, the timers, the current settings and the reading side.
//
// The reading side (the reading queue and the speech player, mini mode, reading the selection)
// plugs in through `reading` (reading_seam.js) and uses readingTakesOver(), enterState(),
// setStatus(), beginRun(), currentRun() and the text typed last.

import { errorText } from "../errors.js";
import { createListenerScope } from "../listener_scope.js";
import { STARTING_STATUS, isTalkReady } from "../talk_state.js";
import { DictationEvents } from "./dictation_events.js";
import { KeptWords } from "./kept_words.js";
import { nothingBeingRead } from "./reading_seam.js";
import { SilenceCountdown } from "./silence_countdown.js";
import { StateEffects } from "./state_effects.js";
import { TalkKeys } from "./talk_key_handlers.js";
import { TalkRuns } from "./talk_runs.js";
import { TalkStart } from "./talk_start.js";
import * as texts from "./talk_texts.js";
import { TalkTyping } from "./talk_typing.js";
import { TranscriptTracker } from "./transcript_tracker.js";

/** @typedef {import("../talk_state.js").TalkState} TalkState */

/** @typedef {import("./talk_dependencies.js").TalkDependencies} TalkDependencies */
/** @typedef {import("./talk_runs.js").TalkRun} TalkRun */
/** @typedef {import("./talk_dependencies.js").TalkSnapshot} TalkSnapshot */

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
    this.recorder = deps.createRecorder();
    this.errorText = deps.errorText ?? errorText;
    this.insideApp = this.host.insideApp;

    /** @type {TalkState} */
    this.state = "idle";
    /** the current talk or reading; a step whose run is over gives up */
    this.runs = new TalkRuns();
    /** the words of the current chunk */
    this.chunkText = "";
    /** the words the bar shows under it */
    this.liveText = "";
    /** words were heard in the current chunk */
    this.heardWords = false;
    this.statusText = STARTING_STATUS;
    this.disposed = false;
    this.changeQueued = false;

    this.tracker = new TranscriptTracker();
    this.effects = new StateEffects({
      send: (command, args) => this.send(command, args),
      invoke: (command, args) => this.host.invoke(command, args),
      timers: this.timers,
    });
    this.start = new TalkStart(this);
    this.countdown = new SilenceCountdown(this);
    this.typing = new TalkTyping(this);
    this.kept = new KeptWords(this, deps.webClipboard);
    this.dictation = new DictationEvents(this);
    this.keys = new TalkKeys(this);
    this.listeners = createListenerScope((event, handler) => this.host.listen(event, handler));
  }

  // ---------------------------------------------------------------- the view

  /** @returns {TalkSnapshot} */
  snapshot() {
    const view = {
      talkState: this.state,
      statusText: this.statusText,
      engineReady: this.dictation.ready,
      countdownSeconds: this.countdown.seconds,
      micLevel: this.dictation.level,
      liveText: this.liveText,
      keptWords: this.kept.words,
      keptNote: this.kept.note,
      micNote: this.dictation.micNote,
    };
    return { ...view, talkReady: isTalkReady(view) };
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

  /** @returns {TalkRun} a new run; the runs before it are over */
  beginRun() {
    return this.runs.begin();
  }

  /** @returns {TalkRun} the run that goes on now */
  currentRun() {
    return this.runs.current();
  }

  /** @param {TalkState} next */
  setState(next) {
    const previous = this.state;
    if (previous === next) return;
    this.state = next;
    if (next === "idle") this.keys.letGo();
    if (next === "recording") this.countdown.start();
    else if (previous === "recording") this.countdown.stop();
    this.effects.stateChanged(previous, next);
    this.dictation.unfoldForNote();
    this.changed();
  }

  // ---------------------------------------------------------------- the bar opens and goes away

  /** The bar opened: listen to the native side, register the hotkeys, prepare the engine. */
  async open() {
    this.effects.opened();
    if (this.insideApp) {
      const { dictation, keys } = this;
      this.listenTo("native-speech", (payload) => dictation.onSpeech(payload));
      this.listenTo("native-speech-notice", (payload) => dictation.onNotice(payload));
      this.listenTo("native-speech-level", (payload) => dictation.onLevel(payload));
      this.listenTo("native-speech-error", (payload) => dictation.onError(payload));
      this.listenTo("native-speech-mic-missing", (payload) => dictation.onMicMissing(payload));
      keys.listen();
      this.settingsChanged();
    }
    await this.dictation.prepare();
    // The engine is usually ready only after the hotkeys were registered: a refusal of theirs
    // would be gone at once under the ready text, so it is shown again.
    if (!this.dictation.ready || this.disposed) return;
    await this.keys.work;
    if (this.keys.refused !== "" && this.statusText === texts.readyText) {
      this.setStatus(this.keys.refused);
    }
  }

  /**
   * @param {string} event
   * @param {(payload: unknown) => void} handler
   */
  listenTo(event, handler) {
    this.listeners.listen(event, (received) => handler(received?.payload)).catch(ignore);
  }

  /** The bar goes away. */
  dispose() {
    if (this.disposed) return;
    this.disposed = true;
    this.effects.closed(this.state);
    this.runs.begin();
    this.typing.cancelLastWordsWait();
    this.recorder.cancel();
    this.reading.stopSpeech();
    this.countdown.stop();
    this.listeners.dispose();
    this.keys.closed();
  }

  /**
   * The settings changed: the hotkeys are registered again when they changed, and the countdown
   * restarts when the silence length changed during a recording.
   */
  settingsChanged() {
    this.countdown.settingsChanged();
    if (!this.insideApp || this.disposed) return;
    this.keys.settingsChanged();
  }

  // ---------------------------------------------------------------- Talk

  /** Talk: starts a talk unless one is starting, recording or typing. */
  pressTalk() {
    return this.start.press();
  }

  /** The mini microphone: finishes a talk that runs, or starts one when Talk is ready. */
  miniMicClick() {
    if (this.state === "recording" || this.state === "starting") this.finishTalk();
    else if (this.dictation.ready && this.state !== "typing") this.pressTalk();
  }

  /**
   * The words of the talk before are dropped: the talk's text, what the bar shows of it and a
   * wait for its last words. A start and a stop both begin with this.
   */
  clearTalk() {
    this.chunkText = "";
    this.liveText = "";
    this.heardWords = false;
    this.dictation.resetLevel();
    this.typing.cancelLastWordsWait();
  }

  /** New words of the current chunk. @param {string} text */
  showWords(text) {
    this.chunkText = text;
    if (/\S/.test(text)) {
      this.heardWords = true;
      this.liveText = text;
      this.countdown.wordsHeard();
    }
    this.changed();
  }

  /** The words of the talk are being typed: the bar shows them no more. */
  hideLiveText() {
    this.liveText = "";
  }

  /**
   * The chunk's words go to be typed: the next chunk starts with no words and a full count.
   * @returns {string} the chunk's words
   */
  nextChunk() {
    const text = this.chunkText;
    this.tracker.nextChunk();
    this.chunkText = "";
    this.heardWords = false;
    this.liveText = "";
    this.countdown.fullCount();
    this.changed();
    return text;
  }

  /** Ends the talk: stops the dictation and types its words into the target. */
  finishTalk() {
    return this.typing.finishTalk();
  }

  /** "➤" and the end of the countdown. */
  insertNow() {
    this.typing.insertNow();
  }

  /** Stops the talk or the reading at once. @param {string} [message] */
  stopEverything(message) {
    this.reading.endReplyReading();
    this.runs.begin();
    this.recorder.cancel();
    this.reading.stopSpeech();
    this.dictation.stop();
    this.reading.clearReadingSource();
    this.clearTalk();
    this.keys.letGo();
    this.setState("idle");
    this.setStatus(message ?? texts.stoppedText);
  }

  // ---------------------------------------------------------------- the bar's other controls

  /** "＋": more time before the words go in. */
  extendCountdown() {
    this.countdown.extend(this.settings().addSeconds);
    this.changed();
  }

  /** "∞"/"1": switches continuous listening. */
  toggleContinuous() {
    const settings = this.settings();
    const on = !settings.continuousListening;
    this.applySettings({ ...settings, continuousListening: on });
    this.setStatus(on ? texts.continuousOnText : texts.continuousOffText);
  }

  /** The Copy button of the kept words. */
  copyKeptWords() {
    return this.kept.copy();
  }

  /** The Clear button of the kept words. */
  clearKeptWords() {
    this.kept.clear();
  }

  /** The OK button of the microphone note. */
  dismissMicNote() {
    this.dictation.dismissNote();
  }

  // ---------------------------------------------------------------- for the reading side

  /**
   * A reading of a selection or a dropped text takes over: a talk that runs ends without typing.
   * @returns {TalkRun} the reading's run
   */
  readingTakesOver() {
    const run = this.runs.begin();
    this.recorder.cancel();
    if (this.dictation.active) this.dictation.stop();
    return run;
  }

  /** @param {TalkState} state the reading side enters "response" or returns to "idle" */
  enterState(state) {
    this.setState(state);
  }
}
