// The text of the current chunk, built from the dictation's interim and final results.

import { spokenWords, stripTypedGuess } from "./dictation_words.js";

/**
 * @typedef {object} NativeSpeechEvent
 * @property {string} text
 * @property {boolean} isFinal
 */

export class TranscriptTracker {
  constructor() {
    /** @type {string[]} final texts of the current chunk */
    this.finalParts = [];
    /** the latest interim text of the phrase being spoken */
    this.pending = "";
    /** @type {string[]} words of an interim text that was typed before its final result came */
    this.typedGuess = [];
  }

  /** Everything emptied, at every talk start. */
  reset() {
    this.finalParts = [];
    this.pending = "";
    this.typedGuess = [];
  }

  /** A chunk was taken for typing; the typed guess stays. */
  nextChunk() {
    this.finalParts = [];
    this.pending = "";
  }

  /** The interim text counts as final (it is typed without waiting for its final result). */
  acceptPending() {
    if (this.pending === "") return;
    this.finalParts.push(this.pending);
    this.typedGuess.push(...spokenWords(this.pending));
    this.pending = "";
  }

  hasPending() {
    return this.pending !== "";
  }

  /**
   * @param {NativeSpeechEvent} event
   * @returns {string} the chunk text so far
   */
  update(event) {
    const text = event.text.trim();
    let result = text;
    if (this.typedGuess.length > 0 && text !== "") result = stripTypedGuess(text, this.typedGuess);
    if (event.isFinal) {
      this.typedGuess = [];
      if (result !== "") this.finalParts.push(result);
      this.pending = "";
    } else if (text !== "") {
      this.pending = result;
    }
    return this.current();
  }

  /** @returns {string} */
  current() {
    const parts = this.pending === "" ? this.finalParts : [...this.finalParts, this.pending];
    return parts.join(" ");
  }
}
