// The reading side of the bar: the reading queue spoken chunk by chunk through the speech
// player, the play/pause control, and the Claude app's new replies read aloud without being
// asked (a poll of claude_reply_state every second while the bar is idle or reading). A selection
// or a dropped text is loaded into the same queue by readText. It plugs into the talk flow through
// the reading seam; talking always takes precedence over reading.

import { nothingBeingRead } from "../talk/reading_seam.js";
import { ReplyTracker, isTypedEcho } from "./reply_tracker.js";
import { chunksForReading } from "./speech_chunks.js";

/** @typedef {import("./speech_chunks.js").SpeechChunk} SpeechChunk */
/** @typedef {import("../settings.js").VoiceSettings} VoiceSettings */
/** @typedef {import("../talk/talk_controller.js").TalkController} TalkController */

export const POLL_MS = 1000;
const START_DELAY_MS = 30;
const TEXT_START_DELAY_MS = 150;
const LISTEN_AGAIN_MS = 650;
const FAILURES_SHOWN = 5;

export const autoReadFailedText = "Auto-read: the Claude desktop app isn't open (or can't be read).";
export const emptyReplyText = "Claude's reply was empty.";
export const replyReadyText = "Reply ready — press ▶ to hear it";
export const listeningAgainText = "Finished reading — listening again…";
export const finishedText = "Finished reading — press Talk when ready";
export const speechStoppedText = "Speech stopped. Press ▶ to continue, or Talk.";
export const pausedText = "Reading paused";
export const continuedText = "Reading continued";
/** @param {number} n @param {number} m */
export const readingPartText = (n, m) => `Reading part ${n} of ${m}`;

/**
 * What the reading side asks of the speech player.
 * @typedef {object} PlayerLike
 * @property {(text: string, rate: number, onDone: () => void, onStop: () => void, gapMs?: number) => void} speak
 * @property {(text: string, rate: number) => void} prefetch
 * @property {() => void} pause
 * @property {() => void} resume
 * @property {() => void} stop
 * @property {boolean} paused
 */

/**
 * @typedef {object} ReadingDependencies
 * @property {PlayerLike} player
 * @property {() => VoiceSettings} settings the current settings
 * @property {import("../talk/talk_dependencies.js").TalkTimers} timers
 * @property {(isReading: boolean) => void} [onReadingChange] the play button's state changed
 * @property {(source: string) => void} [onSourceChange] the selection or dropped text being read
 *   changed
 */

const ignore = () => {};

export class ReplyReading {
  /** @param {ReadingDependencies} deps */
  constructor({ player, settings, timers, onReadingChange, onSourceChange }) {
    this.player = player;
    this.settings = settings;
    this.timers = timers;
    this.onReadingChange = onReadingChange ?? ignore;
    this.onSourceChange = onSourceChange ?? ignore;
    /** @type {TalkController | null} */
    this.flow = null;
    /** @type {SpeechChunk[]} */
    this.readQueue = [];
    this.readIndex = 0;
    this.isReading = false;
    this.readingReply = false;
    this.readingSource = "";
    this.tracker = new ReplyTracker();
    /** @type {{timer: unknown, inFlight: boolean, failures: number} | null} the running poll */
    this.poll = null;
  }

  /**
   * The talk flow that the reading drives (talk state, status line, runs, the last typed text).
   * @param {TalkController} flow
   */
  attach(flow) {
    this.flow = flow;
  }

  /** @returns {TalkController} */
  talk() {
    if (this.flow === null) throw new Error("The reading side is not attached to a talk flow.");
    return this.flow;
  }

  /** @returns {import("../talk/reading_seam.js").ReadingSeam} */
  seam() {
    return {
      ...nothingBeingRead(),
      stopSpeech: () => {
        this.player.stop();
        this.setReading(false);
      },
      queuedSpokenTexts: () => this.readQueue.map((chunk) => chunk.spokenText),
      emptyQueue: () => {
        this.readQueue = [];
      },
      clearReadingSource: () => this.setSource(""),
      endReplyReading: () => {
        this.readingReply = false;
      },
    };
  }

  /** @param {boolean} reading */
  setReading(reading) {
    if (this.isReading === reading) return;
    this.isReading = reading;
    this.onReadingChange(reading);
  }

  /** @param {string} source */
  setSource(source) {
    if (this.readingSource === source) return;
    this.readingSource = source;
    this.onSourceChange(source);
  }

  /** @param {string} text */
  chunksOf(text) {
    return chunksForReading(text, this.settings().skipContentBoxes);
  }

  /** @param {SpeechChunk[]} chunks */
  prefetchFirst(chunks) {
    const rate = this.settings().speechRate;
    for (const chunk of chunks.slice(0, 2)) this.player.prefetch(chunk.spokenText, rate);
  }

  // ---------------------------------------------------------------- reading

  /** Loads a reply into the queue and reads it, or waits for ▶. @param {string} text */
  readReply(text) {
    const flow = this.talk();
    this.readingReply = true;
    this.tracker.markRead(text);
    const chunks = this.chunksOf(text);
    if (chunks.length === 0) {
      flow.enterState("idle");
      flow.setStatus(emptyReplyText);
      return;
    }
    this.readQueue = chunks;
    this.readIndex = 0;
    this.setSource("");
    flow.enterState("response");
    if (this.settings().readRepliesAutomatically) {
      const run = flow.beginRun();
      this.timers.setTimeout(() => this.readChunk(0, run), START_DELAY_MS);
    } else {
      flow.setStatus(replyReadyText);
    }
  }

  /**
   * Loads a text that is not a Claude reply (a selection or a drop) and reads it by itself. It
   * replaces whatever was being read and ends a talk in progress without typing its words.
   * @param {string} text
   * @param {string} label the status line while it is read
   */
  readText(text, label) {
    const flow = this.talk();
    this.readingReply = false;
    const cleaned = text.replaceAll("\u0000", "").trim();
    if (cleaned === "") return;
    const chunks = this.chunksOf(cleaned);
    if (chunks.length === 0) return;
    const run = flow.readingTakesOver();
    this.player.stop();
    this.setReading(false);
    this.readQueue = chunks;
    this.readIndex = 0;
    this.setSource(cleaned);
    flow.enterState("response");
    flow.setStatus(label);
    this.timers.setTimeout(() => this.readChunk(0, run), TEXT_START_DELAY_MS);
  }

  /**
   * Speaks chunk i, then the next; a step of an older run does nothing.
   * @param {number} i
   * @param {import("../talk/talk_runs.js").TalkRun} [run]
   */
  readChunk(i, run = this.talk().currentRun()) {
    const flow = this.talk();
    if (!run.isCurrent()) return;
    const chunk = this.readQueue[i];
    if (chunk === undefined) {
      this.setReading(false);
      flow.enterState("idle");
      if (this.settings().listenAfterReading) {
        flow.setStatus(listeningAgainText);
        this.timers.setTimeout(() => {
          if (run.isCurrent()) void flow.pressTalk();
        }, LISTEN_AGAIN_MS);
      } else {
        flow.setStatus(finishedText);
      }
      return;
    }
    this.readIndex = i;
    this.setReading(true);
    flow.setStatus(readingPartText(i + 1, this.readQueue.length));
    const settings = this.settings();
    const gap = i + 1 < this.readQueue.length ? Math.max(0, settings.paragraphPauseMs) : 0;
    this.player.speak(
      chunk.spokenText,
      settings.speechRate,
      () => this.readChunk(i + 1, run),
      () => {
        this.setReading(false);
        flow.setStatus(speechStoppedText);
      },
      gap,
    );
    for (const ahead of this.readQueue.slice(i + 1, i + 3)) {
      this.player.prefetch(ahead.spokenText, settings.speechRate);
    }
  }

  /** The play/pause button. */
  togglePlay() {
    const flow = this.talk();
    if (this.isReading && !this.player.paused) {
      this.player.pause();
      this.setReading(false);
      flow.setStatus(pausedText);
    } else if (this.player.paused) {
      this.player.resume();
      this.setReading(true);
      flow.setStatus(continuedText);
    } else {
      this.readChunk(this.readIndex, flow.currentRun());
    }
  }

  // ---------------------------------------------------------------- new replies read by themselves

  /** The bar opened or the settings changed: the poll runs while reply reading is on. */
  settingsChanged() {
    const on = this.settings().readClaudeReplies && this.talk().insideApp;
    if (on && this.poll === null) this.startPolling();
    else if (!on) this.stopPolling();
  }

  startPolling() {
    this.tracker.reset();
    const poll = { timer: /** @type {unknown} */ (null), inFlight: false, failures: 0 };
    poll.timer = this.timers.setInterval(() => this.tick(poll), POLL_MS);
    this.poll = poll;
  }

  stopPolling() {
    if (this.poll === null) return;
    this.timers.clearInterval(this.poll.timer);
    this.poll = null;
  }

  /** The bar goes away. */
  dispose() {
    this.stopPolling();
  }

  /** @param {{timer: unknown, inFlight: boolean, failures: number}} poll */
  tick(poll) {
    const flow = this.talk();
    if (poll.inFlight || (flow.state !== "idle" && flow.state !== "response")) return;
    poll.inFlight = true;
    flow.host.invoke("claude_reply_state").then(
      (answer) => {
        poll.inFlight = false;
        if (this.poll !== poll) return;
        poll.failures = 0;
        this.replyState(answer);
      },
      () => {
        poll.inFlight = false;
        if (this.poll !== poll) return;
        poll.failures++;
        if (poll.failures === FAILURES_SHOWN) flow.setStatus(autoReadFailedText);
      },
    );
  }

  /** One answer of claude_reply_state. @param {unknown} answer */
  replyState(answer) {
    const flow = this.talk();
    if (flow.state !== "idle" && flow.state !== "response") return;
    const { busy, recent } = /** @type {{busy?: unknown, recent?: unknown}} */ (
      typeof answer === "object" && answer !== null ? answer : {}
    );
    const parts = this.tracker.next({ busy, recent }).filter((part) => !isTypedEcho(part, flow.typing.lastTyped));
    if (parts.length > 0 && flow.state === "response" && this.readingReply) {
      const chunks = this.chunksOf(parts.join("\n\n"));
      this.readQueue.push(...chunks);
      this.prefetchFirst(chunks);
    } else if (parts.length > 0 && flow.state === "idle") {
      this.readingReply = true;
      this.readReply(parts.join("\n\n"));
    } else if (parts.length > 0) {
      for (const part of parts) this.tracker.unread(part);
    } else {
      const texts = this.tracker.pending();
      if (texts.length > 0) this.prefetchFirst(this.chunksOf(texts.join("\n\n")));
    }
  }
}
