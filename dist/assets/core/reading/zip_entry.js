// One entry of a ZIP archive (a .docx is one), found through the central directory and
// inflated by the web view's raw-deflate decompression. The local header's signature, the CRC-32
// and the flags are not checked; ZIP64 archives are not read. An entry whose data the archive
// cuts short fails as a damaged deflate stream does, and an entry stops inflating, and fails, as
// soon as it grows past the most that one entry may hold.

const END_SIGNATURE = 0x06054b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const END_LENGTH = 22;
const LONGEST_COMMENT = 65535;
const STORED = 0;
const DEFLATED = 8;

/** The most one entry may inflate to: far above any real document, far below a zip bomb. */
export const LARGEST_ENTRY = 64 * 1024 * 1024;

/** How much of the compressed data the decompression is given at a time. */
const INPUT_SLICE = 4096;

/** Why an entry's data could not be read: a damaged deflate stream or data cut short. */
export const damagedEntryText = "The archive's entry is damaged.";

/** @param {number} limit */
export const entryTooLargeText = (limit) =>
  `The archive's entry inflates to more than ${limit} bytes.`;

/**
 * Bounds-checked little-endian reads: a read past the end of the bytes throws.
 * @param {Uint8Array} bytes
 */
function reader(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return {
    u16: (/** @type {number} */ at) => view.getUint16(at, true),
    u32: (/** @type {number} */ at) => view.getUint32(at, true),
    /** @param {number} at @param {number} length */
    bytes(at, length) {
      if (at + length > bytes.length) throw new RangeError("The archive ends inside a record.");
      return bytes.subarray(at, at + length);
    },
  };
}

/**
 * The offset of the end-of-central-directory record: the highest one within the reach of the
 * longest comment, or -1.
 * @param {Uint8Array} bytes
 */
function endRecordOffset(bytes) {
  const { u32 } = reader(bytes);
  const lowest = Math.max(0, bytes.length - END_LENGTH - LONGEST_COMMENT);
  for (let at = bytes.length - END_LENGTH; at >= lowest; at--) {
    if (u32(at) === END_SIGNATURE) return at;
  }
  return -1;
}

/**
 * Raw deflate (no zlib or gzip header) through the web view's decompression stream, stopped as
 * soon as it gives more than `limit` bytes.
 * @param {Uint8Array} data
 * @param {number} [limit]
 * @returns {Promise<Uint8Array>}
 * @throws for a damaged stream or one that inflates past the limit
 */
export async function inflateRaw(data, limit = LARGEST_ENTRY) {
  // Fed in small slices, pulled only as the output is read: a slice inflates to at most about a
  // thousand times its size, so the stream holds little more than the limit when it is stopped.
  let offset = 0;
  const input = new ReadableStream(
    {
      pull(controller) {
        if (offset >= data.length) {
          controller.close();
          return;
        }
        controller.enqueue(data.subarray(offset, offset + INPUT_SLICE));
        offset += INPUT_SLICE;
      },
    },
    { highWaterMark: 0 },
  );
  const output = input.pipeThrough(new DecompressionStream("deflate-raw")).getReader();
  /** @type {Uint8Array[]} */
  const parts = [];
  let length = 0;
  for (;;) {
    let chunk;
    try {
      chunk = await output.read();
    } catch {
      throw new Error(damagedEntryText);
    }
    if (chunk.done) break;
    length += chunk.value.length;
    if (length > limit) {
      await output.cancel().catch(() => {});
      throw new RangeError(entryTooLargeText(limit));
    }
    parts.push(chunk.value);
  }
  return joinParts(parts, length);
}

/**
 * @param {Uint8Array[]} parts
 * @param {number} length their total length
 */
function joinParts(parts, length) {
  const whole = new Uint8Array(length);
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.length;
  }
  return whole;
}

/**
 * The bytes of the entry with exactly this name, or null when the archive has no such entry
 * (or stores it with a method other than stored or deflated).
 * @param {Uint8Array} bytes the whole archive
 * @param {string} entryName
 * @param {number} [limit] the most the entry may inflate to
 * @returns {Promise<Uint8Array | null>}
 * @throws for a read past the end of the bytes, an entry's data cut short, a damaged deflate
 *   stream or an entry that inflates past the limit
 */
export async function readZipEntry(bytes, entryName, limit = LARGEST_ENTRY) {
  const end = endRecordOffset(bytes);
  if (end < 0) return null;
  const read = reader(bytes);
  const count = read.u16(end + 10);
  let at = read.u32(end + 16);
  const names = new TextDecoder();
  for (let i = 0; i < count; i++) {
    if (read.u32(at) !== CENTRAL_SIGNATURE) break;
    const method = read.u16(at + 10);
    const compressedSize = read.u32(at + 20);
    const nameLength = read.u16(at + 28);
    const extraLength = read.u16(at + 30);
    const commentLength = read.u16(at + 32);
    const localHeader = read.u32(at + 42);
    const name = names.decode(read.bytes(at + 46, nameLength));
    if (name === entryName) {
      const start = localHeader + 30 + read.u16(localHeader + 26) + read.u16(localHeader + 28);
      if (method !== STORED && method !== DEFLATED) return null;
      if (start + compressedSize > bytes.length) throw new Error(damagedEntryText);
      const data = bytes.subarray(start, start + compressedSize);
      return method === STORED ? data : inflateRaw(data, limit);
    }
    at += 46 + nameLength + extraLength + commentLength;
  }
  return null;
}
