// The text of a Word document's main part (word/document.xml): paragraphs as lines, tabs and
// breaks kept, tracked deletions left out.

import { decodeEntities } from "./html_text.js";

/**
 * @param {string} xml
 * @returns {string}
 * @throws {RangeError} for a numeric reference beyond U+10FFFF
 */
export function docxXmlToText(xml) {
  const text = xml
    .replaceAll("<w:tab/>", "\t")
    .replaceAll("<w:br/>", "\n")
    .replaceAll("<w:cr/>", "\n")
    .replaceAll("</w:p>", "\n")
    .replace(/<w:delText(?:\s[^>]*)?>[\s\S]*?<\/w:delText>/g, "")
    .replace(/<[^>]*>/g, "");
  return decodeEntities(text)
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}
