// The echo filter: drops the stretches of a dictation that merely repeat what a voice was reading
// aloud or what Claude recently wrote, before the words are typed.

export const echoStrongScore = 0.7;
export const echoWeakScore = 0.4;
export const echoMinRunWords = 20;
const windowStartCap = 600;

/** Words that never place a comparison window. */
export const echoStopWords = new Set([
  "a",
  "an",
  "and",
  "are",
  "as",
  "at",
  "be",
  "but",
  "by",
  "for",
  "from",
  "has",
  "have",
  "i",
  "i'm",
  "if",
  "in",
  "is",
  "it",
  "it's",
  "its",
  "me",
  "my",
  "no",
  "not",
  "of",
  "on",
  "or",
  "so",
  "that",
  "the",
  "their",
  "there",
  "they",
  "this",
  "to",
  "was",
  "we",
  "were",
  "what",
  "when",
  "which",
  "who",
  "will",
  "with",
  "you",
  "your",
  "yes",
  "ok",
  "okay",
  "like",
  "just",
]);

/**
 * Lower-case words of ASCII letters and digits (inner apostrophes join), with Markdown links
 * reduced to their labels and web addresses removed.
 * @param {string} text
 * @returns {string[]}
 */
export function echoWords(text) {
  const plain = text
    .replace(/\[([^\]]*)\]\([^)]+\)/g, "$1")
    .replace(/https?:\/\/\S*/g, " ")
    .toLowerCase()
    .replace(/[\u2019\u2018]/g, "'");
  return plain.match(/[a-z0-9]+(?:'[a-z0-9]+)*/g) ?? [];
}

/**
 * The sentence pieces of a text, each exactly as it stands with the whitespace after it.
 * @param {string} text
 * @returns {{piece: string, sentence: string}[]}
 */
function sentencePieces(text) {
  /** @type {{piece: string, sentence: string}[]} */
  const pieces = [];
  for (const match of text.matchAll(/[^.!?]+(?:[.!?]+["')\]]*|$)\s*/g)) {
    const sentence = match[0].trim();
    if (sentence !== "") pieces.push({ piece: match[0], sentence });
  }
  return pieces;
}

/**
 * @param {string} text
 * @returns {string[]}
 */
export function splitSentences(text) {
  return sentencePieces(text).map((entry) => entry.sentence);
}

/**
 * The Levenshtein distance.
 * @param {string} a
 * @param {string} b
 * @returns {number}
 */
export function editDistance(a, b) {
  if (b.length > distanceRows[0].length - 1)
    distanceRows = [new Int32Array(b.length + 1), new Int32Array(b.length + 1)];
  let [previous, row] = distanceRows;
  for (let j = 0; j <= b.length; j++) previous[j] = j;
  for (let i = 1; i <= a.length; i++) {
    row[0] = i;
    const code = a.charCodeAt(i - 1);
    for (let j = 1; j <= b.length; j++) {
      const cost = code === b.charCodeAt(j - 1) ? 0 : 1;
      row[j] = Math.min(previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost);
    }
    [previous, row] = [row, previous];
  }
  return previous[b.length];
}

/** Two reusable rows for editDistance. */
let distanceRows = [new Int32Array(64), new Int32Array(64)];

/**
 * Whether a dictated word s stands for a reference word r: equal, a prefix of at least three
 * characters, or (both at least four long) within a third of the longer length in edits.
 * @param {string} s
 * @param {string} r
 * @returns {boolean}
 */
export function wordsMatch(s, r) {
  if (s === r) return true;
  if (s.length >= 3 && r.startsWith(s)) return true;
  if (s.length < 4 || r.length < 4) return false;
  const limit = Math.floor(Math.max(s.length, r.length) / 3);
  if (Math.abs(s.length - r.length) > limit) return false;
  return editDistance(s, r) <= limit;
}

/**
 * The longest common subsequence of two word lists under wordsMatch.
 * @param {string[]} a
 * @param {string[]} b
 * @returns {number}
 */
export function fuzzyCommonWords(a, b) {
  const row = new Array(b.length + 1).fill(0);
  for (const x of a) {
    let diagonal = 0;
    for (let y = 1; y <= b.length; y++) {
      const above = row[y];
      row[y] = wordsMatch(x, b[y - 1]) ? diagonal + 1 : Math.max(row[y], row[y - 1]);
      diagonal = above;
    }
  }
  return row[b.length];
}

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
 * fuzzyCommonWords of one sentence against stretches of the references, computed with bit
 * vectors over the sentence's positions (the same longest common subsequence, many times faster:
 * each reference word updates the whole row at once). Blocks of 30 bits keep every value a small
 * integer.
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
