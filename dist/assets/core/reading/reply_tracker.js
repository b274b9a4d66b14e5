// Which texts of the Claude app's replies are new, have stopped changing and are not read yet.
// Each poll's answer goes through next(); a reply that grew or was rewritten after it was read
// gives only its unread part. Lengths count UTF-16 code units.

const SEPARATOR = "\u0001";
const SENTENCE_END = /[.!?\u2026]["')\]]*\s+/;

/**
 * Every run of whitespace as one space, trimmed.
 * @param {string} text
 */
export function collapseSpaces(text) {
  return text.replace(/\s+/g, " ").trim();
}

/**
 * The number of equal leading characters of two texts.
 * @param {string} a
 * @param {string} b
 */
export function sharedPrefixLength(a, b) {
  const most = Math.min(a.length, b.length);
  let n = 0;
  while (n < most && a.charCodeAt(n) === b.charCodeAt(n)) n++;
  return n;
}

/**
 * The text holds a letter or a number.
 * @param {string} text
 */
export function hasWordCharacter(text) {
  return /[\p{L}\p{N}]/u.test(text);
}

/**
 * Lower case, every run of characters that are neither letters nor numbers as one space, trimmed.
 * @param {string} text
 */
export function normalizeForEcho(text) {
  return text
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, " ")
    .trim();
}

/**
 * A reply that is never read: it has no words, or it is the text just typed (plus at most 3
 * characters) after normalizing.
 * @param {string} reply
 * @param {string} lastTyped
 */
export function isTypedEcho(reply, lastTyped) {
  const normalReply = normalizeForEcho(reply);
  if (normalReply === "") return true;
  const typed = normalizeForEcho(lastTyped);
  return (
    typed !== "" &&
    (normalReply === typed ||
      (normalReply.startsWith(typed) && normalReply.length - typed.length <= 3))
  );
}

/**
 * The part of a text after its first sentence end, trimmed; empty when there is none.
 * @param {string} tail
 */
function afterFirstSentenceEnd(tail) {
  const end = SENTENCE_END.exec(tail);
  return end === null ? "" : tail.slice(end.index + end[0].length).trim();
}

export class ReplyTracker {
  constructor() {
    /** @type {Set<string>} texts that count as read or known, in insertion order */
    this.seen = new Set();
    this.primed = false;
    /** the new texts of the last poll, joined with U+0001 */
    this.candidate = "";
    /** how many polls in a row gave this candidate */
    this.stable = 0;
    /** @type {Map<string, string>} a part handed out for reading → the text it came from */
    this.spokenFor = new Map();
  }

  reset() {
    this.seen.clear();
    this.spokenFor.clear();
    this.primed = false;
    this.candidate = "";
    this.stable = 0;
  }

  /**
   * The part of a text not read yet: all of it, the tail after its longest read prefix, the
   * sentences after the point where a read text was rewritten, or nothing.
   * @param {string} text
   */
  unreadPart(text) {
    let prefix = "";
    let fuzzy = 0;
    for (const read of this.seen) {
      if (read === text) return "";
      if (text.startsWith(read)) {
        if (read.length > prefix.length) prefix = read;
        continue;
      }
      const n = sharedPrefixLength(read, text);
      if (n >= 20 && (read.length - n <= 30 || n >= 0.6 * read.length) && n > fuzzy) fuzzy = n;
    }
    /** @type {string} */
    let part;
    if (prefix !== "") part = text.slice(prefix.length).trim();
    else if (fuzzy > 0) part = afterFirstSentenceEnd(text.slice(fuzzy));
    else return text;
    return hasWordCharacter(part) ? part : "";
  }

  /** @param {string} text */
  isKnown(text) {
    return this.seen.has(text) || this.unreadPart(text) !== text;
  }

  /** The new texts that are settling, or none. */
  pending() {
    return this.candidate === "" ? [] : this.candidate.split(SEPARATOR);
  }

  /**
   * A part handed out for reading that could not be read now: it is reported again later.
   * @param {string} part
   */
  unread(part) {
    const p = collapseSpaces(part);
    this.seen.delete(this.spokenFor.get(p) ?? p);
    this.spokenFor.delete(p);
  }

  /** @param {string} text */
  markRead(text) {
    const collapsed = collapseSpaces(text);
    if (collapsed !== "") this.seen.add(collapsed);
  }

  /**
   * One poll's answer: the unread parts that have just become stable, in screen order.
   * @param {{busy?: unknown, recent?: unknown}} state
   * @returns {string[]}
   */
  next({ busy, recent }) {
    const texts = (Array.isArray(recent) ? recent : [])
      .map((text) => (typeof text === "string" ? collapseSpaces(text) : ""))
      .filter((text) => text !== "");
    if (!this.primed) {
      for (const text of texts) this.seen.add(text);
      this.primed = true;
      return [];
    }
    if (texts.length === 0) return [];
    let last = -1;
    texts.forEach((text, i) => {
      if (this.seen.has(text)) last = i;
    });
    if (last === -1 && !texts.some((text) => this.isKnown(text))) {
      for (const text of texts) this.seen.add(text);
      this.candidate = "";
      this.stable = 0;
      return [];
    }
    const fresh = texts.slice(last + 1);
    if (fresh.length === 0) {
      this.candidate = "";
      this.stable = 0;
      return [];
    }
    const joined = fresh.join(SEPARATOR);
    if (joined !== this.candidate) {
      this.candidate = joined;
      this.stable = 1;
      return [];
    }
    this.stable++;
    if (this.stable < (busy === true ? 3 : 2)) return [];
    this.candidate = "";
    this.stable = 0;
    /** @type {string[]} */
    const parts = [];
    for (const text of fresh) {
      const part = this.unreadPart(text);
      this.seen.add(text);
      if (part !== "") {
        this.spokenFor.set(part, text);
        parts.push(part);
      }
    }
    return parts;
  }
}
