// The silence countdown of a recording talk: every word restarts the count, and at 0 the words go
// in. It ticks every 100 ms while the state is "recording", warns once when no microphone sound
// arrived, and stops a talk that brings no words for too long.

import * as texts from "./talk_texts.js";

/** @typedef {import("./talk_controller.js").TalkController} TalkController */

const tickMs = 100;
const noMicSoundAfterMs = 3000;
const soundWindowMs = 400;
const oneShotNoWordsMs = 10000;
const levelOfSound = 3;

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

export class SilenceCountdown {
  /** @param {TalkController} flow the talk it counts for */
  constructor(flow) {
    this.flow = flow;
    /** when the countdown reaches 0 */
    this.insertDeadline = 0;
    /** base of the no-words and auto-stop limits (start, key held or let go, words, a chunk) */
    this.lastActivityAt = 0;
    /** the last words (or sound of the web view's recorder after words) */
    this.lastSoundAt = 0;
    /** as shown on the bar */
    this.seconds = this.silenceSeconds();
    /** a level above the sound level arrived since the talk started */
    this.micSoundSeen = false;
    /** @type {unknown} */
    this.tickTimer = null;
    /** @type {unknown} */
    this.micWarningTimer = null;
    this.tickSilenceSeconds = 0;
  }

  silenceSeconds() {
    return this.flow.settings().silenceSeconds;
  }

  /** A new talk: a full count from now, no sound seen yet. */
  restart() {
    this.micSoundSeen = false;
    this.lastSoundAt = 0;
    this.fullCount();
  }

  /** A full count from now: after a start, a typed chunk or a key let go. */
  fullCount() {
    this.lastActivityAt = this.flow.now();
    this.insertDeadline = this.lastActivityAt + this.silenceSeconds() * 1000;
    this.seconds = this.silenceSeconds();
  }

  /** Words arrived: the deadline moves on. */
  wordsHeard() {
    const now = this.flow.now();
    this.lastSoundAt = now;
    this.lastActivityAt = now;
    this.insertDeadline = extendDeadline(this.insertDeadline, now, this.silenceSeconds());
  }

  /** The web view's recorder heard sound; it counts only once words were heard. */
  soundHeard() {
    this.lastSoundAt = this.flow.now();
    this.insertDeadline = extendDeadline(
      this.insertDeadline,
      this.lastSoundAt,
      this.silenceSeconds(),
    );
  }

  /** @param {number} level the microphone level; levels never move the deadline */
  levelHeard(level) {
    if (level > levelOfSound) this.micSoundSeen = true;
  }

  /** A talk key was let go before any words: the talk goes on with a fresh deadline. */
  keepListening() {
    this.lastActivityAt = this.flow.now();
    this.insertDeadline = this.lastActivityAt + this.silenceSeconds() * 1000;
  }

  /** "＋": more time before the words go in. @param {number} seconds */
  extend(seconds) {
    this.insertDeadline += seconds * 1000;
    this.seconds = Math.round((this.seconds + seconds) * 10) / 10;
  }

  /** Starts (or restarts) the tick and the no-sound warning; the state became "recording". */
  start() {
    const { flow } = this;
    this.stop();
    this.tickSilenceSeconds = this.silenceSeconds();
    this.micWarningTimer = flow.timers.setTimeout(() => {
      this.micWarningTimer = null;
      if (!this.micSoundSeen) flow.setStatus(texts.noMicSoundText);
    }, noMicSoundAfterMs);
    this.tickTimer = flow.timers.setInterval(() => this.tick(), tickMs);
  }

  stop() {
    if (this.tickTimer !== null) this.flow.timers.clearInterval(this.tickTimer);
    if (this.micWarningTimer !== null) this.flow.timers.clearTimeout(this.micWarningTimer);
    this.tickTimer = null;
    this.micWarningTimer = null;
  }

  /** The settings changed: a running countdown restarts when the silence length changed. */
  settingsChanged() {
    if (this.flow.state === "recording" && this.silenceSeconds() !== this.tickSilenceSeconds) {
      this.start();
    }
  }

  tick() {
    const { flow } = this;
    if (flow.state !== "recording") return;
    const now = flow.now();
    const settings = flow.settings();
    if (flow.keys.held) {
      this.lastActivityAt = now;
      this.insertDeadline = now + settings.silenceSeconds * 1000;
      this.seconds = settings.silenceSeconds;
      flow.changed();
      return;
    }
    if (!flow.heardWords) {
      this.seconds = settings.silenceSeconds;
      flow.changed();
      const quiet = now - this.lastActivityAt;
      if (!settings.continuousListening && this.lastActivityAt !== 0 && quiet > oneShotNoWordsMs) {
        flow.stopEverything(texts.noWordsStoppedText);
      } else if (
        settings.autoStopSeconds > 0 &&
        this.lastActivityAt !== 0 &&
        quiet > settings.autoStopSeconds * 1000
      ) {
        flow.stopEverything(texts.longSilenceText);
      }
      return;
    }
    if (now - this.lastSoundAt < soundWindowMs) {
      this.insertDeadline = extendDeadline(this.insertDeadline, now, settings.silenceSeconds);
    }
    const remaining = remainingSeconds(this.insertDeadline, now);
    this.seconds = remaining;
    flow.changed();
    if (remaining === 0 && !flow.typing.busy) flow.insertNow();
  }
}
