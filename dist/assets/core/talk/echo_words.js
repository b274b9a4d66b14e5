// The words of the echo filter: the words and sentences of a text, and when a dictated word
// stands for a word that was read aloud.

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
export function sentencePieces(text) {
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
