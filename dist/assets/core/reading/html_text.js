// Plain text out of HTML and out of character references, for reading a dropped page or text
// aloud.

/**
 * Decodes the character references that pages use most, one pass after another; "&amp;" goes
 * last, so "&amp;lt;" ends as the text "&lt;". Named references count in lower case only; other
 * references stay as they are.
 * @param {string} text
 * @returns {string}
 * @throws {RangeError} for a numeric reference beyond U+10FFFF
 */
export function decodeEntities(text) {
  return text
    .replaceAll("&nbsp;", " ")
    .replaceAll("&lt;", "<")
    .replaceAll("&gt;", ">")
    .replaceAll("&quot;", '"')
    .replaceAll("&#39;", "'")
    .replaceAll("&apos;", "'")
    .replace(/&#(\d+);/g, (_, digits) => String.fromCodePoint(Number(digits)))
    .replace(/&#x([0-9a-fA-F]+);/g, (_, digits) => String.fromCodePoint(Number.parseInt(digits, 16)))
    .replaceAll("&amp;", "&");
}

/**
 * The text of an HTML document or fragment: no head, scripts or styles; line breaks where lines
 * and blocks end; every other tag a space; white space tidied.
 * @param {string} html
 * @returns {string}
 * @throws {RangeError} for a numeric reference beyond U+10FFFF
 */
export function htmlToText(html) {
  const text = html
    .replace(/<(script|style|head)[^>]*>[\s\S]*?<\/\1\s*>/gi, " ")
    .replace(/<br\s*\/?>/gi, "\n")
    .replace(/<\/(?:p|div|li|h[1-6]|tr|section|article)\s*>/gi, "\n")
    .replace(/<[^>]*>/g, " ");
  return decodeEntities(text)
    .replace(/[ \t]+/g, " ")
    .replace(/ *\n */g, "\n")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}
