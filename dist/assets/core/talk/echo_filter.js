// The echo filter: drops the stretches of a dictation that merely repeat what a voice was reading
// aloud or what Claude recently wrote, before the words are typed.

import { echoStopWords, echoWords, sentencePieces, wordsMatch } from "./echo_words.js";

export const echoStrongScore = 0.7;
export const echoWeakScore = 0.4;
export const echoMinRunWords = 20;
const windowStartCap = 600;

/**
 * @typedef {object} ReferenceIndex
 * @property {string[]} vocabulary the distinct words, in order of first appearance
 * @property {Map<string, number>} numbers the vocabulary number of each distinct word
 * @property {Int32Array} ids the vocabulary number of each reference word
 * @property {Int32Array} firsts where each word's positions begin in positions (one more entry
 *   than the vocabulary)
 * @property {Int32Array} positions the positions of every word, ascending, word after word
 */

/**
 * @param {string[]} refWords
 * @returns {ReferenceIndex}
 */
export function buildReferenceIndex(refWords) {
  /** @type {Map<string, number>} */
  const numbers = new Map();
  /** @type {string[]} */
  const vocabulary = [];
  const ids = new Int32Array(refWords.length);
  for (let position = 0; position < refWords.length; position++) {
    const word = refWords[position];
    let id = numbers.get(word);
    if (id === undefined) {
      id = vocabulary.length;
      numbers.set(word, id);
      vocabulary.push(word);
    }
    ids[position] = id;
  }
  const firsts = new Int32Array(vocabulary.length + 1);
  for (const id of ids) firsts[id + 1]++;
  for (let id = 0; id < vocabulary.length; id++) firsts[id + 1] += firsts[id];
  const positions = new Int32Array(refWords.length);
  const next = firsts.slice(0, vocabulary.length);
  ids.forEach((id, position) => {
    positions[next[id]++] = position;
  });
  return { vocabulary, numbers, ids, firsts, positions };
}

/**
 * The ascending positions of a word in the references.
 * @param {ReferenceIndex} index
 * @param {string} word
 * @returns {Int32Array}
 */
export function positionsOf(index, word) {
  const id = index.numbers.get(word);
  if (id === undefined) return new Int32Array(0);
  return index.positions.subarray(index.firsts[id], index.firsts[id + 1]);
}

/**
 * The share of a sentence's words found, in order and fuzzily, in the best window of the
 * references. Windows are placed only where a sentence word (not a stop word) occurs exactly.
 * @param {string[]} words
 * @param {string[]} refWords
 * @param {ReferenceIndex} index
 * @returns {number}
 */
export function echoScore(words, refWords, index) {
  if (words.length === 0 || refWords.length === 0) return 0;
  const window = Math.ceil(1.5 * words.length) + 4;
  /** @type {Set<number>} */
  const starts = new Set();
  words.forEach((word, i) => {
    if (echoStopWords.has(word)) return;
    for (const p of positionsOf(index, word)) {
      starts.add(Math.max(0, p - i - 2));
      if (starts.size > windowStartCap) break;
    }
  });
  // The best window is the same in any order. In ascending order a window that starts d words
  // after one already computed holds all but d of its words, so it cannot find more than d words
  // beyond that one's: windows that cannot beat the best this way are skipped.
  const matcher = new SentenceMatcher(words, index.vocabulary);
  let best = 0;
  let bound = Infinity; // the least of (words found - start) over the windows computed
  for (const start of [...starts].sort((a, b) => a - b)) {
    if (bound + start <= best) continue;
    const end = Math.min(start + window, refWords.length);
    const found = matcher.commonWords(index.ids, start, end);
    bound = Math.min(bound, found - start);
    best = Math.max(best, found);
    if (best === words.length) break;
  }
  return best / words.length;
}

/**
 * fuzzyCommonWords (echo_words.js) of one sentence against stretches of the references, computed
 * with bit vectors over the sentence's positions (the same longest common subsequence, many times
 * faster: each reference word updates the whole row at once). Blocks of 30 bits keep every value
 * a small integer.
 */
const blockBits = 30;
const blockFull = (1 << blockBits) - 1;

class SentenceMatcher {
  /**
   * @param {string[]} words
   * @param {string[]} vocabulary
   */
  constructor(words, vocabulary) {
    this.length = words.length;
    this.blocks = Math.ceil(words.length / blockBits);
    this.vocabulary = vocabulary;
    /** @type {Map<string, Int32Array>} positions of each distinct sentence word */
    this.wordMasks = new Map();
    words.forEach((word, i) => {
      let mask = this.wordMasks.get(word);
      if (mask === undefined) {
        mask = new Int32Array(this.blocks);
        this.wordMasks.set(word, mask);
      }
      mask[Math.floor(i / blockBits)] |= 1 << (i % blockBits);
    });
    // Where each reference word's mask (the sentence positions it matches) starts in masks:
    // unknownMask until computed, noMask when it matches no sentence word.
    this.maskAt = new Int32Array(vocabulary.length).fill(unknownMask);
    this.masks = new Int32Array(this.blocks * 16);
    this.maskCount = 0;
    this.vector = new Int32Array(this.blocks);
    this.columns = new Int32Array(0);
  }

  /**
   * @param {number} id
   * @returns {number} where the mask starts in masks, or noMask
   */
  maskOf(id) {
    const known = this.maskAt[id];
    if (known !== unknownMask) return known;
    const reference = this.vocabulary[id];
    let at = noMask;
    for (const [word, positions] of this.wordMasks) {
      if (!wordsMatch(word, reference)) continue;
      if (at === noMask) at = this.newMask();
      for (let k = 0; k < this.blocks; k++) this.masks[at + k] |= positions[k];
    }
    this.maskAt[id] = at;
    return at;
  }

  /** @returns {number} */
  newMask() {
    const at = this.maskCount * this.blocks;
    if (at + this.blocks > this.masks.length) {
      const grown = new Int32Array(this.masks.length * 2);
      grown.set(this.masks);
      this.masks = grown;
    }
    this.maskCount++;
    return at;
  }

  /**
   * The common words of the sentence with the reference words ids[start..end).
   * @param {Int32Array} ids
   * @param {number} start
   * @param {number} end
   * @returns {number}
   */
  commonWords(ids, start, end) {
    const blocks = this.blocks;
    const columns = this.columns.length >= end - start ? this.columns : new Int32Array(end - start);
    this.columns = columns;
    let count = 0;
    for (let j = start; j < end; j++) {
      const at = this.maskOf(ids[j]);
      if (at !== noMask) columns[count++] = at;
    }
    const masks = this.masks;
    const vector = this.vector.fill(blockFull);
    for (let c = 0; c < count; c++) {
      const at = columns[c];
      let carry = 0;
      for (let k = 0; k < blocks; k++) {
        const v = vector[k];
        const u = v & masks[at + k];
        const sum = v + u + carry;
        carry = sum >>> blockBits;
        vector[k] = (sum & blockFull) | (v & ~u);
      }
    }
    let unmatched = 0;
    for (let k = 0; k < blocks; k++) {
      const bits = Math.min(blockBits, this.length - k * blockBits);
      unmatched += countBits(vector[k] & ((1 << bits) - 1));
    }
    return this.length - unmatched;
  }
}

const unknownMask = -2;
const noMask = -1;

/**
 * @param {number} value
 * @returns {number}
 */
function countBits(value) {
  value = value - ((value >>> 1) & 0x55555555);
  value = (value & 0x33333333) + ((value >>> 2) & 0x33333333);
  return (((value + (value >>> 4)) & 0x0f0f0f0f) * 0x01010101) >>> 24;
}

/**
 * @typedef {object} EchoResult
 * @property {string} kept the text to type
 * @property {string[]} dropped the dropped sentences
 */

/**
 * Drops runs of sentences (at least echoMinRunWords words together) that repeat the references.
 * @param {string} text
 * @param {string[]} references
 * @returns {EchoResult}
 */
export function filterEcho(text, references) {
  const pieces = sentencePieces(text);
  const refWords = echoWords(references.join("\n"));
  if (pieces.length === 0 || refWords.length === 0) return { kept: text, dropped: [] };
  const index = buildReferenceIndex(refWords);
  const counts = pieces.map((entry) => echoWords(entry.sentence));
  const scores = counts.map((words) => (words.length >= 2 ? echoScore(words, refWords, index) : 0));
  /** @param {number} k */
  const strong = (k) =>
    k >= 0 && k < pieces.length && counts[k].length >= 3 && scores[k] >= echoStrongScore;
  const marked = pieces.map(
    (_, k) =>
      strong(k) ||
      (counts[k].length >= 2 && scores[k] >= echoWeakScore && (strong(k - 1) || strong(k + 1))),
  );
  const drop = new Array(pieces.length).fill(false);
  for (let k = 0; k < pieces.length;) {
    if (!marked[k]) {
      k++;
      continue;
    }
    let end = k;
    let words = 0;
    while (end < pieces.length && marked[end]) words += counts[end++].length;
    if (words >= echoMinRunWords) drop.fill(true, k, end);
    k = end;
  }
  if (!drop.includes(true)) return { kept: text, dropped: [] };
  return {
    kept: pieces
      .filter((_, k) => !drop[k])
      .map((entry) => entry.piece)
      .join(""),
    dropped: pieces.filter((_, k) => drop[k]).map((entry) => entry.sentence),
  };
}
