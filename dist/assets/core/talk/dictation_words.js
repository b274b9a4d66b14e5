// The words of a dictation: tidying a chunk for typing and matching spoken words.

/**
 * Lower case, keeping only letters, digits (of any script) and the apostrophe.
 * @param {string} word
 * @returns {string}
 */
export function normalizeSpokenWord(word) {
  return word.toLowerCase().replace(/[^\p{L}\p{Nd}']/gu, "");
}

/**
 * The text split at runs of whitespace, each piece normalised, empty results dropped.
 * @param {string} text
 * @returns {string[]}
 */
export function spokenWords(text) {
  return splitAtWhitespace(text)
    .map(normalizeSpokenWord)
    .filter((word) => word !== "");
}

/**
 * @param {string} text
 * @returns {string[]}
 */
function splitAtWhitespace(text) {
  return text.split(/\s+/).filter((piece) => piece !== "");
}

/**
 * Removes from the front of a recognised text the words of an interim guess that was already
 * typed. Each guessed word is looked for at the next three places; when too few of them are found
 * the text is given back unchanged.
 * @param {string} text
 * @param {string[]} guess normalised words
 * @returns {string}
 */
export function stripTypedGuess(text, guess) {
  const words = splitAtWhitespace(text);
  const norm = words.map(normalizeSpokenWord);
  let position = 0;
  let matched = 0;
  let last = -1;
  for (const guessed of guess) {
    for (let index = position; index < Math.min(position + 3, norm.length); index++) {
      if (norm[index] !== "" && norm[index] === guessed) {
        matched++;
        last = index;
        position = index + 1;
        break;
      }
    }
  }
  if (last < 0 || matched < Math.max(1, Math.ceil(0.6 * guess.length))) return text;
  return words.slice(last + 1).join(" ");
}

/**
 * The text that is typed: whitespace runs become one blank, the ends are trimmed, the first
 * character is put in upper case and one blank is appended. An empty result stays empty.
 * @param {string} text
 * @returns {string}
 */
export function tidyDictation(text) {
  const tidy = text.replace(/\s+/g, " ").trim();
  if (tidy === "") return "";
  const first = String.fromCodePoint(/** @type {number} */ (tidy.codePointAt(0)));
  return first.toUpperCase() + tidy.slice(first.length) + " ";
}

/**
 * The number of whitespace-separated words of a text.
 * @param {string} text
 * @returns {number}
 */
export function countWords(text) {
  return splitAtWhitespace(text).length;
}
