// Words that could not be typed are kept under the bar with a note that says why, and copied to
// the clipboard.

import { copiedText, copyFailedText } from "./talk_texts.js";

const notCopiedEnding = "press Copy and paste them yourself.";
const copiedEnding = "and on the clipboard, so Ctrl+V pastes them.";

/**
 * @param {string} earlier
 * @param {string} words
 * @returns {string}
 */
export function appendKeptWords(earlier, words) {
  const added = words.trim();
  if (added === "") return earlier;
  if (earlier === "") return added;
  return `${earlier} ${added}`;
}

/**
 * The note above the kept words.
 * @param {string | null} title the typing target's title, or null without a target
 * @param {string} reason why the words could not be typed
 * @param {boolean} copied the words are on the clipboard
 * @returns {string}
 */
export function keptTextMessage(title, reason, copied) {
  const ending = copied ? copiedEnding : notCopiedEnding;
  const r = reason
    .trim()
    .replace(/\s*nothing was typed\s*\.?\s*$/i, "")
    .replace(/[.\s]+$/, "");
  if (title === null && r !== "") return `${r}. Your words are kept here, ${ending}`;
  const into = title === null ? "the window" : `"${title}"`;
  const why = r === "" ? "" : `. ${r}`;
  return `Your words could not be put into ${into}${why}. They are kept here, ${ending}`;
}

/** @typedef {import("./talk_controller.js").TalkController} TalkController */

/**
 * The kept words of the bar and their note; the words go to the clipboard as they are kept.
 */
export class KeptWords {
  /**
   * @param {TalkController} flow the talk whose words are kept
   * @param {{writeText: (text: string) => Promise<unknown>}} webClipboard the web view's own
   */
  constructor(flow, webClipboard) {
    this.flow = flow;
    this.webClipboard = webClipboard;
    this.words = "";
    this.note = "";
    /** bumped by each keep and each chunk typed; a finished copy changes only its own note */
    this.copyGeneration = 0;
  }

  /**
   * Keeps words that could not be typed and copies all kept words to the clipboard.
   * @param {string} words
   * @param {unknown} failure
   * @param {{title: string} | null} target
   * @param {boolean} [showStatus] the note also becomes the status text
   */
  keep(words, failure, target, showStatus = true) {
    const { flow } = this;
    const reason = flow.errorText(failure);
    const title = target === null ? null : target.title;
    const hadWords = this.words !== "";
    this.words = appendKeptWords(this.words, words);
    this.note = keptTextMessage(title, reason, false);
    if (showStatus) flow.setStatus(this.note);
    const generation = ++this.copyGeneration;
    // Only the first words unfold the bar: a user who folds it again while words are kept
    // keeps it folded.
    if (!hadWords && this.words !== "" && flow.reading.isMini()) flow.reading.leaveMini();
    flow.changed();
    this.copyToClipboard(this.words).then(
      () => {
        if (this.copyGeneration !== generation) return;
        this.note = keptTextMessage(title, reason, true);
        if (showStatus) flow.setStatus(this.note);
        flow.changed();
      },
      () => {},
    );
  }

  /**
   * Inside the program through the shell's clipboard, else through the web view's.
   * @param {string} text
   */
  async copyToClipboard(text) {
    const { host, insideApp } = this.flow;
    if (!insideApp) return this.webClipboard.writeText(text);
    return (await host.clipboard()).writeText(text);
  }

  /** A chunk was typed: a copy still under way leaves the note as it is. */
  chunkTyped() {
    this.copyGeneration++;
  }

  /** The Copy button. */
  async copy() {
    try {
      await this.webClipboard.writeText(this.words);
      this.flow.setStatus(copiedText);
    } catch {
      this.flow.setStatus(copyFailedText);
    }
  }

  /** The Clear button. */
  clear() {
    this.words = "";
    this.note = "";
    this.flow.changed();
  }
}
