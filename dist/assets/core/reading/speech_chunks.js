// A text cut into the chunks that the reading queue speaks one at a time: fenced code blocks
// (content boxes) become a short notice, paragraphs and long paragraphs become runs of whole
// sentences, and the flow is cut again into chunks that grow from about 100 to 300 characters,
// so that the first one is synthesised quickly. Lengths count UTF-16 code units.

/**
 * @typedef {object} SpeechChunk
 * @property {"text" | "skipped"} kind
 * @property {string} spokenText the words handed to the speech player
 */

export const SKIPPED_NOTICE = "Content box skipped.";
export const PARAGRAPH_LIMIT = 320;
export const CHUNK_SIZES = Object.freeze([100, 200, 300]);
const SLACK = 1.4;
const FLOOR = 0.45;

const CONTENT_BOX = /```[^\n]*\n[\s\S]*?```/g;
const SENTENCE = /[^.!?]+(?:[.!?]+["')\]]*\s*|$)/g;
const BULLET = /^\s*[\u2022\u25CF\u25AA\u25E6*\u2013-]\s+/;
const SENTENCE_END = /[.!?:;\u2026]["')\]]*$/;
/** The kinds of break findCutPoint tries, in order; each match ends just after its whitespace. */
const BREAKS = [/[.!?\u2026]["')\]]*\s/g, /[;:]\s/g, /,\s/g, /\s/g];

/** @param {string} spokenText @returns {SpeechChunk} */
const textChunk = (spokenText) => ({ kind: "text", spokenText });
/** @returns {SpeechChunk} */
const skippedChunk = () => ({ kind: "skipped", spokenText: SKIPPED_NOTICE });

/**
 * The paragraphs of a text: split at blank lines, each one on one line, empty ones dropped.
 * @param {string} text
 * @returns {string[]}
 */
export function splitParagraphs(text) {
  return text
    .replace(/\r\n/g, "\n")
    .split(/\n\s*\n/)
    .map((piece) => piece.replace(/\s*\n\s*/g, " ").trim())
    .filter((piece) => piece !== "");
}

/**
 * One text chunk per paragraph; with skip on, each content box becomes one skipped chunk.
 * @param {string} text
 * @param {boolean} [skip]
 * @returns {SpeechChunk[]}
 */
export function splitContentBoxes(text, skip = true) {
  if (!skip) return splitParagraphs(text).map(textChunk);
  /** @type {SpeechChunk[]} */
  const chunks = [];
  let from = 0;
  for (const box of text.matchAll(CONTENT_BOX)) {
    const at = /** @type {number} */ (box.index);
    chunks.push(...splitParagraphs(text.slice(from, at)).map(textChunk), skippedChunk());
    from = at + box[0].length;
  }
  chunks.push(...splitParagraphs(text.slice(from)).map(textChunk));
  return chunks;
}

/**
 * A paragraph longer than the limit packed by whole sentences into pieces of at most the limit
 * (a single longer sentence stays one piece).
 * @param {string} text
 * @param {number} [limit]
 * @returns {string[]}
 */
export function splitLongParagraph(text, limit = PARAGRAPH_LIMIT) {
  if (text.length <= limit) return [text];
  const found = [...text.matchAll(SENTENCE)].map((match) => match[0]);
  const sentences = found.length > 0 ? found : [text];
  /** @type {string[]} */
  const pieces = [];
  let piece = "";
  for (const sentence of sentences) {
    if (piece !== "" && piece.length + sentence.length > limit) {
      pieces.push(piece.trim());
      piece = sentence;
    } else {
      piece += sentence;
    }
  }
  if (piece.trim() !== "") pieces.push(piece.trim());
  return pieces;
}

/**
 * The chunks of a reading before they are sized: content boxes, paragraphs and sentences.
 * @param {string} text
 * @param {boolean} skip the setting skipContentBoxes
 * @returns {SpeechChunk[]}
 */
export function segmentForReading(text, skip) {
  return splitContentBoxes(text, skip).flatMap((chunk) =>
    chunk.kind === "text" ? splitLongParagraph(chunk.spokenText).map(textChunk) : [chunk],
  );
}

/**
 * A leading list marker removed: a bullet, hyphen, asterisk or dash followed by whitespace.
 * @param {string} text
 */
export function stripBullet(text) {
  return text.replace(BULLET, "");
}

/**
 * The text trimmed and ending with a sentence mark ("." appended when it has none).
 * @param {string} text
 */
export function ensureSentenceEnd(text) {
  const trimmed = text.trim();
  return SENTENCE_END.test(trimmed) ? trimmed : `${trimmed}.`;
}

/**
 * Where a flow longer than size is cut: the last sentence end, else clause end, else comma,
 * else space that ends between ⌊size × 0.45⌋ and size + 1; at size when there is none.
 * @param {string} text
 * @param {number} size
 * @returns {number}
 */
export function findCutPoint(text, size) {
  if (text.length <= size) return text.length;
  const window = text.slice(0, size + 1);
  const floor = Math.floor(size * FLOOR);
  for (const kind of BREAKS) {
    let cut = -1;
    for (const match of window.matchAll(kind)) {
      const end = /** @type {number} */ (match.index) + match[0].length;
      if (end >= floor && end <= size + 1) cut = end;
    }
    if (cut >= 0) return cut;
  }
  return size;
}

/**
 * The chunks to read: the text chunks' words flow on through paragraph ends and are cut by the
 * growing sizes; only skipped chunks interrupt the flow. Blank chunks are left out.
 * @param {SpeechChunk[]} chunks
 * @param {readonly number[]} [sizes]
 * @returns {SpeechChunk[]}
 */
export function buildSpeechChunks(chunks, sizes = CHUNK_SIZES) {
  /** @type {SpeechChunk[]} */
  const output = [];
  /** @type {string[]} */
  let pending = [];
  let textChunks = 0;
  const flush = () => {
    let flow = pending.join(" ").replace(/\s+/g, " ").trim();
    pending = [];
    while (flow !== "") {
      const size = sizes[Math.min(textChunks, sizes.length - 1)];
      const cut = flow.length <= size * SLACK ? flow.length : findCutPoint(flow, size);
      // A cut of at least one character, so the flow always shrinks.
      const at = Math.max(1, cut);
      output.push(textChunk(flow.slice(0, at).trim()));
      textChunks++;
      flow = flow.slice(at).trim();
    }
  };
  for (const chunk of chunks) {
    if (chunk.kind === "text") {
      pending.push(ensureSentenceEnd(stripBullet(chunk.spokenText)));
    } else {
      flush();
      output.push(chunk);
    }
  }
  flush();
  return output.filter((chunk) => chunk.spokenText.trim() !== "");
}

/**
 * A text ready to be read: segmentForReading, then buildSpeechChunks.
 * @param {string} text
 * @param {boolean} skip the setting skipContentBoxes
 */
export function chunksForReading(text, skip) {
  return buildSpeechChunks(segmentForReading(text, skip));
}
