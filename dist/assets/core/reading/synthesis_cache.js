// Synthesis by the local voice, one request at a time, with the last results kept: the next
// chunks are synthesised while the current one plays, and a later request for the same voice,
// rate and pronounced text gets the kept (or still pending) sound.

import { trimWavSilence } from "./wav_trim.js";

export const SYNTHESIZE_COMMAND = "synthesize_piper_speech";
const CACHE_LIMIT = 12;

/**
 * @typedef {object} SynthesisDependencies
 * @property {(command: string, args?: Record<string, unknown>) => Promise<unknown>} invoke
 * @property {() => string} voice the stored voice model, read at every request
 * @property {(text: string) => string} pronounce the text with the pronunciations applied
 */

export class SynthesisCache {
  /** @param {SynthesisDependencies} deps */
  constructor({ invoke, voice, pronounce }) {
    this.invoke = invoke;
    this.voice = voice;
    this.pronounce = pronounce;
    /** @type {Map<string, Promise<Uint8Array>>} in insertion order, the oldest first */
    this.cache = new Map();
    this.running = 0;
    /** @type {(() => void)[]} requests waiting for their turn, first come first served */
    this.waiting = [];
  }

  /**
   * The one request slot: resolves with its release once no other request is in flight.
   * @returns {Promise<() => void>}
   */
  slot() {
    const release = () => {
      this.running--;
      this.waiting.shift()?.();
    };
    if (this.running < 1) {
      this.running++;
      return Promise.resolve(release);
    }
    return new Promise((resolve) => {
      this.waiting.push(() => {
        this.running++;
        resolve(release);
      });
    });
  }

  /**
   * @param {string} spokenText the text after the pronunciations
   * @param {number} rate
   */
  key(spokenText, rate) {
    return `${this.voice()}|${rate}|${spokenText}`;
  }

  /**
   * The trimmed WAV bytes of a text at a rate.
   * @param {string} text
   * @param {number} rate
   * @returns {Promise<Uint8Array>}
   */
  synth(text, rate) {
    const spoken = this.pronounce(text);
    const key = this.key(spoken, rate);
    const kept = this.cache.get(key);
    if (kept) return kept;
    const voice = this.voice();
    const request = (async () => {
      const release = await this.slot();
      /** @type {unknown} */
      let answer;
      try {
        answer = await this.invoke(SYNTHESIZE_COMMAND, { text: spoken, rate, voice });
      } finally {
        release();
      }
      if (!(answer instanceof Uint8Array)) throw new Error("The local natural voice answered no sound.");
      return trimWavSilence(answer);
    })();
    this.cache.set(key, request);
    // A failure forgets its own entry only: a newer request stored under the same key after
    // this one was evicted stays.
    request.catch(() => {
      if (this.cache.get(key) === request) this.cache.delete(key);
    });
    while (this.cache.size > CACHE_LIMIT) {
      const oldest = /** @type {string} */ (this.cache.keys().next().value);
      this.cache.delete(oldest);
    }
    return request;
  }
}
