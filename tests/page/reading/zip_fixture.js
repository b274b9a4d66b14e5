// Small ZIP archives built in the test: entries stored or deflated, an archive comment, and
// Word documents made of one document part.

import { deflateRawSync } from "node:zlib";

/**
 * @typedef {object} ZipEntry
 * @property {string} name
 * @property {string | Uint8Array} data
 * @property {number} [method] 0 stored, 8 deflated (the default), any other number as it is
 */

/**
 * @param {ZipEntry[]} entries
 * @param {{comment?: string}} [options]
 * @returns {Buffer}
 */
export function makeZip(entries, { comment = "" } = {}) {
  /** @type {Buffer[]} */
  const locals = [];
  /** @type {Buffer[]} */
  const centrals = [];
  let offset = 0;
  for (const { name, data, method = 8 } of entries) {
    const raw = Buffer.from(data);
    const stored = method === 8 ? deflateRawSync(raw) : raw;
    const nameBytes = Buffer.from(name, "utf8");
    const extra = Buffer.from("extra!");
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(method, 8);
    local.writeUInt32LE(stored.length, 18);
    local.writeUInt32LE(raw.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    local.writeUInt16LE(extra.length, 28);
    locals.push(local, nameBytes, extra, stored);

    const entryComment = Buffer.from("about this entry");
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(method, 10);
    central.writeUInt32LE(stored.length, 20);
    central.writeUInt32LE(raw.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt16LE(0, 30);
    central.writeUInt16LE(entryComment.length, 32);
    central.writeUInt32LE(offset, 42);
    centrals.push(central, nameBytes, entryComment);
    offset += 30 + nameBytes.length + extra.length + stored.length;
  }
  const directory = Buffer.concat(centrals);
  const commentBytes = Buffer.from(comment, "utf8");
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  end.writeUInt16LE(commentBytes.length, 20);
  return Buffer.concat([...locals, directory, end, commentBytes]);
}

/**
 * A Word document's main part around the body's XML.
 * @param {string} body
 */
export function documentXml(body) {
  return `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${body}</w:body></w:document>`;
}

/**
 * A .docx with the given body, beside the parts a real one has.
 * @param {string} body
 * @param {number} [method]
 */
export function makeDocx(body, method = 8) {
  return makeZip([
    { name: "[Content_Types].xml", data: "<Types/>" },
    { name: "word/styles.xml", data: "<w:styles/>" },
    { name: "word/document.xml", data: documentXml(body), method },
  ]);
}
