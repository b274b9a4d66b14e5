// Speaks one chunk at a time: the local voice's WAV (synthesised through the cache, trimmed) in
// an audio element, or the web view's own speech synthesis when synthesis or playback fails or
// the page runs outside the program. It also holds the silence after a chunk, and pause, resume
// and stop.

/**
 * The audio element's part that the player uses (an HTMLAudioElement in the page).
 * @typedef {object} AudioLike
 * @property {() => Promise<void>} play
 * @property {() => void} pause
 * @property {boolean} paused
 * @property {boolean} ended
 * @property {number} currentTime
 * @property {((event: any) => void) | null} onended
 * @property {((event: any) => void) | null} onerror
 */

/**
 * An utterance of the web view's speech synthesis.
 * @typedef {object} UtteranceLike
 * @property {number} rate
 * @property {((event: any) => void) | null} onstart
 * @property {((event: any) => void) | null} onend
 * @property {((event: any) => void) | null} onerror
 */

/**
 * The web view's speech synthesis (window.speechSynthesis in the page).
 * @typedef {object} SynthesisLike
 * @property {boolean} speaking
 * @property {boolean} pending
 * @property {boolean} paused
 * @property {(utterance: any) => void} speak
 * @property {() => void} cancel
 * @property {() => void} pause
 * @property {() => void} resume
 */

/**
 * @typedef {object} SpeechMedia
 * @property {(bytes: Uint8Array, type: string) => string} objectUrl
 * @property {(url: string) => void} revokeUrl
 * @property {(url: string) => AudioLike} createAudio
 * @property {(text: string) => UtteranceLike} createUtterance
 * @property {() => SynthesisLike | null} synthesis null when the web view has none
 */

/**
 * @typedef {object} PlayerDependencies
 * @property {boolean} insideApp
 * @property {import("./synthesis_cache.js").SynthesisCache} cache
 * @property {(text: string) => string} pronounce
 * @property {SpeechMedia} media
 * @property {import("../talk/talk_dependencies.js").TalkTimers} timers
 */

const KEEP_ALIVE_MS = 9000;
const WATCHDOG_MS = 400;
const ignore = () => {};

export class SpeechPlayer {
  /** @param {PlayerDependencies} deps */
  constructor({ insideApp, cache, pronounce, media, timers }) {
    this.insideApp = insideApp;
    this.cache = cache;
    this.pronounce = pronounce;
    this.media = media;
    this.timers = timers;
    /** @type {AudioLike | null} */
    this.audio = null;
    this.audioUrl = "";
    /** @type {unknown} */
    this.keepAlive = null;
    /** @type {unknown} */
    this.watchdog = null;
    /** @type {unknown} */
    this.gapTimer = null;
    /** @type {(() => void) | null} the step to the next chunk, held by a pause in the silence */
    this.afterResume = null;
    this.generation = 0;
    this.pauseRequested = false;
    /** @type {(() => void) | null} what a failed start of the current element does */
    this.audioFailed = null;
  }

  /**
   * Synthesises ahead; a failure shows when the chunk is spoken.
   * @param {string} text
   * @param {number} rate
   */
  prefetch(text, rate) {
    if (!this.insideApp || text.trim() === "") return;
    this.cache.synth(text, rate).catch(ignore);
  }

  /**
   * Speaks one chunk. onDone comes when it and the silence after it are over; onStop when the
   * web view's voice fails. A stop calls neither.
   * @param {string} text
   * @param {number} rate
   * @param {() => void} onDone
   * @param {() => void} onStop
   * @param {number} [gapMs]
   */
  speak(text, rate, onDone, onStop, gapMs = 0) {
    this.stop();
    this.pauseRequested = false;
    const spoken = this.pronounce(text);
    const gen = this.generation;
    const fallBack = () => {
      if (this.generation !== gen) return;
      this.releaseAudio();
      this.speakWithWindows(spoken, rate, gen, onDone, onStop);
    };
    if (!this.insideApp) {
      this.speakWithWindows(spoken, rate, gen, onDone, onStop);
      return;
    }
    this.cache.synth(text, rate).then((bytes) => {
      if (this.generation !== gen) return;
      const url = this.media.objectUrl(bytes, "audio/wav");
      const audio = this.media.createAudio(url);
      this.audio = audio;
      this.audioUrl = url;
      this.audioFailed = fallBack;
      audio.onended = () => this.chunkEnded(gen, onDone, gapMs);
      audio.onerror = fallBack;
      if (!this.pauseRequested) this.startAudio(audio);
    }, fallBack);
  }

  /** @param {AudioLike} audio */
  startAudio(audio) {
    const failed = this.audioFailed ?? ignore;
    try {
      audio.play().catch(() => {
        if (this.audio === audio) failed();
      });
    } catch {
      failed();
    }
  }

  /**
   * @param {number} gen
   * @param {() => void} onDone
   * @param {number} gapMs
   */
  chunkEnded(gen, onDone, gapMs) {
    if (this.generation !== gen) return;
    this.releaseAudio();
    const next = () => {
      if (this.generation !== gen) return;
      if (this.pauseRequested) this.afterResume = next;
      else onDone();
    };
    if (gapMs > 0) {
      this.gapTimer = this.timers.setTimeout(() => {
        this.gapTimer = null;
        next();
      }, gapMs);
    } else {
      next();
    }
  }

  /**
   * Speaks with the web view's voices (the rate as it is; no silence after it).
   * @param {string} text
   * @param {number} rate
   * @param {number} gen
   * @param {() => void} onDone
   * @param {() => void} onStop
   */
  speakWithWindows(text, rate, gen, onDone, onStop) {
    const synthesis = this.media.synthesis();
    if (synthesis === null) {
      onStop();
      return;
    }
    const utterance = this.media.createUtterance(text);
    utterance.rate = rate;
    let finished = false;
    let started = false;
    /** @param {() => void} callback */
    const finish = (callback) => {
      if (finished || this.generation !== gen) return;
      finished = true;
      this.clearTimers();
      callback();
    };
    utterance.onstart = () => {
      started = true;
    };
    utterance.onend = () => finish(onDone);
    utterance.onerror = () => finish(onStop);
    // A pause of an earlier chunk must not hold this one.
    if (!this.pauseRequested && synthesis.paused) synthesis.resume();
    synthesis.speak(utterance);
    this.keepAlive = this.timers.setInterval(() => {
      if (synthesis.speaking && !synthesis.paused) {
        synthesis.pause();
        synthesis.resume();
      }
    }, KEEP_ALIVE_MS);
    this.watchdog = this.timers.setInterval(() => {
      if (started && !synthesis.speaking && !synthesis.pending) finish(onDone);
    }, WATCHDOG_MS);
  }

  releaseAudio() {
    const audio = this.audio;
    this.audio = null;
    this.audioFailed = null;
    if (audio !== null) {
      audio.onended = null;
      audio.onerror = null;
      audio.pause();
    }
    if (this.audioUrl !== "") this.media.revokeUrl(this.audioUrl);
    this.audioUrl = "";
  }

  clearTimers() {
    if (this.keepAlive !== null) this.timers.clearInterval(this.keepAlive);
    if (this.watchdog !== null) this.timers.clearInterval(this.watchdog);
    if (this.gapTimer !== null) this.timers.clearTimeout(this.gapTimer);
    this.keepAlive = null;
    this.watchdog = null;
    this.gapTimer = null;
  }

  pause() {
    this.pauseRequested = true;
    if (this.audio !== null) this.audio.pause();
    else this.media.synthesis()?.pause();
  }

  resume() {
    this.pauseRequested = false;
    const next = this.afterResume;
    this.afterResume = null;
    const synthesis = this.media.synthesis();
    if (next !== null) {
      next();
    } else if (this.audio !== null) {
      this.startAudio(this.audio);
    } else {
      synthesis?.resume();
    }
    // A pause made while nothing played paused the web view's voice; it goes on too.
    if (synthesis?.paused && !this.pauseRequested) synthesis.resume();
  }

  stop() {
    this.generation++;
    this.pauseRequested = false;
    this.afterResume = null;
    this.releaseAudio();
    this.clearTimers();
    const synthesis = this.media.synthesis();
    if (synthesis !== null) {
      synthesis.cancel();
      // A cancelled synthesis can stay paused and would hold every later utterance.
      if (synthesis.paused) synthesis.resume();
    }
  }

  /** The reading is paused: by the user, in the silence, or an element or voice stands paused. */
  get paused() {
    if (this.pauseRequested || this.afterResume !== null) return true;
    const audio = this.audio;
    if (audio !== null) return audio.paused && audio.currentTime > 0 && !audio.ended;
    return this.media.synthesis()?.paused === true;
  }
}
