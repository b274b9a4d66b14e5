// Words that could not be typed are kept under the bar with a note that says why.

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
