// What is dropped on the bar, turned into plain text to read aloud: dropped text or HTML, and
// dropped files of plain-text kinds, HTML pages and Word documents (.docx).

import { docxXmlToText } from "./docx_text.js";
import { htmlToText } from "./html_text.js";
import { readZipEntry } from "./zip_entry.js";

export const textExtensions = Object.freeze([
  "txt", "md", "markdown", "csv", "tsv", "log", "json", "xml", "yaml", "yml", "ini", "srt",
]);
export const htmlExtensions = Object.freeze(["html", "htm"]);
export const docxExtensions = Object.freeze(["docx"]);

export const droppedTextLabel = "Reading the text you dropped in";
/** @param {string} names */
export const cannotReadText = (names) =>
  `Can't read ${names} aloud — drop text, or a .txt, .md, .html or .docx file.`;
/** @param {string} names @param {string} skipped empty when nothing was skipped */
export const readingFilesText = (names, skipped) =>
  skipped === "" ? `Reading ${names}` : `Reading ${names} (skipped ${skipped})`;

/**
 * A dropped file as the drop hands it over (a File does).
 * @typedef {object} DroppedFile
 * @property {string} name
 * @property {string} type the MIME type, empty when unknown
 * @property {() => Promise<ArrayBuffer>} arrayBuffer
 */

/**
 * What a drop holds, taken while the drop event runs.
 * @typedef {object} DropData
 * @property {DroppedFile[]} files
 * @property {string} plainText the "text/plain" data, empty when absent
 * @property {string} html the "text/html" data, empty when absent
 */

/** @typedef {{text: string, label: string} | {error: string}} DropReadResult */

/**
 * The ASCII letters and digits after the last dot, lower-cased, when the name ends with them;
 * otherwise the empty string.
 * @param {string} name
 */
export function fileExtension(name) {
  const match = /\.([A-Za-z0-9]+)$/.exec(name);
  return match ? match[1].toLowerCase() : "";
}

/**
 * @param {string} name
 * @param {string} [mimeType]
 */
export function isReadableTextFile(name, mimeType = "") {
  const extension = fileExtension(name);
  if (extension === "") return mimeType.startsWith("text/");
  return [textExtensions, htmlExtensions, docxExtensions].some((list) => list.includes(extension));
}

/** @param {ArrayBuffer | Uint8Array} bytes */
const utf8 = (bytes) => new TextDecoder("utf-8", { ignoreBOM: true }).decode(bytes);

/**
 * The text of a dropped file, or null for a kind that is not read.
 * @param {DroppedFile} file
 * @returns {Promise<string | null>}
 * @throws for a damaged document or a numeric reference beyond U+10FFFF
 */
export async function readDroppedFile(file) {
  const extension = fileExtension(file.name);
  if (docxExtensions.includes(extension)) {
    const entry = await readZipEntry(new Uint8Array(await file.arrayBuffer()), "word/document.xml");
    return entry === null ? null : docxXmlToText(utf8(entry));
  }
  if (htmlExtensions.includes(extension)) return htmlToText(utf8(await file.arrayBuffer()));
  if (isReadableTextFile(file.name, file.type)) {
    return utf8(await file.arrayBuffer()).replace(/^\uFEFF/, "");
  }
  return null;
}

/**
 * The text of a drop and the label it is read under, the sentence for files none of which could
 * be read, or null when the drop holds nothing to read.
 * @param {DropData} drop
 * @returns {Promise<DropReadResult | null>}
 * @throws for dropped HTML with a numeric reference beyond U+10FFFF
 */
export async function readDrop(drop) {
  if (drop.files.length > 0) {
    /** @type {string[]} */
    const kept = [];
    /** @type {string[]} */
    const skipped = [];
    for (const file of drop.files) {
      const text = await readDroppedFile(file).catch(() => null);
      if (text !== null && text.trim() !== "") kept.push(text.trim());
      else skipped.push(file.name);
    }
    if (kept.length === 0) return { error: cannotReadText(skipped.join(", ")) };
    const read = drop.files.map((file) => file.name).filter((name) => !skipped.includes(name));
    return { text: kept.join("\n\n"), label: readingFilesText(read.join(", "), skipped.join(", ")) };
  }
  const text = drop.plainText !== "" ? drop.plainText : htmlToText(drop.html);
  return text.trim() === "" ? null : { text, label: droppedTextLabel };
}

/**
 * Reads a drop aloud, or shows why its files could not be read. A drop that fails to be read
 * (dropped HTML that cannot be decoded) does nothing.
 * @param {DropData} drop
 * @param {{readText: (text: string, label: string) => void, setStatus: (text: string) => void}} reading
 */
export async function readDroppedItems(drop, { readText, setStatus }) {
  const result = await readDrop(drop).catch(() => null);
  if (result === null) return;
  if ("error" in result) setStatus(result.error);
  else readText(result.text, result.label);
}
