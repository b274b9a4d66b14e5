// The silence at both ends of a synthesised WAV cut down to 30 ms, so that the pause between
// chunks is the one the reading asks for. Anything that is not a 16-bit WAV it can read whole is
// returned unchanged.

const THRESHOLD = 500;
const KEEP_MS = 30;

/**
 * @param {Uint8Array} bytes
 * @param {number} at
 */
function fourCharacters(bytes, at) {
  if (at + 4 > bytes.length) throw new RangeError("past the end");
  return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
}

/**
 * The WAV with its quiet frames at both ends cut down to `keepMs`, or the bytes unchanged: when
 * they are no RIFF/WAVE file, have no "data" chunk, are not 16-bit, declare no sample rate or
 * no channels, are silent throughout or end early.
 * @param {Uint8Array} bytes
 * @param {number} [threshold] a frame is loud when a sample's magnitude is above this
 * @param {number} [keepMs] quiet kept before the first and after the last loud frame
 * @returns {Uint8Array}
 */
export function trimWavSilence(bytes, threshold = THRESHOLD, keepMs = KEEP_MS) {
  try {
    return trimmed(bytes, threshold, keepMs) ?? bytes;
  } catch (failure) {
    if (failure instanceof RangeError) return bytes;
    throw failure;
  }
}

/**
 * @param {Uint8Array} bytes
 * @param {number} threshold
 * @param {number} keepMs
 * @returns {Uint8Array | null} null when the bytes stay as they are
 */
function trimmed(bytes, threshold, keepMs) {
  if (bytes.length < 44) return null;
  if (fourCharacters(bytes, 0) !== "RIFF" || fourCharacters(bytes, 8) !== "WAVE") return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let channels = 1;
  let sampleRate = 0;
  let bitsPerSample = 0;
  let payload = -1;
  let payloadLength = 0;
  for (let at = 12; bytes.length - at >= 8; ) {
    const id = fourCharacters(bytes, at);
    const size = view.getUint32(at + 4, true);
    const data = at + 8;
    if (id === "fmt ") {
      channels = view.getUint16(data + 2, true);
      sampleRate = view.getUint32(data + 4, true);
      bitsPerSample = view.getUint16(data + 14, true);
    } else if (id === "data") {
      payload = data;
      payloadLength = Math.min(size, bytes.length - data);
      break;
    }
    at = data + size + (size % 2);
  }
  // A header that declares no channels has no frames to measure: it plays as it came.
  if (payload < 0 || bitsPerSample !== 16 || sampleRate === 0 || channels === 0) return null;

  const frame = 2 * channels;
  const frames = Math.floor(payloadLength / frame);
  /** @param {number} index */
  const loud = (index) => {
    const start = payload + index * frame;
    for (let channel = 0; channel < channels; channel++) {
      if (Math.abs(view.getInt16(start + 2 * channel, true)) > threshold) return true;
    }
    return false;
  };
  let first = 0;
  while (first < frames && !loud(first)) first++;
  if (first === frames) return null;
  let last = frames - 1;
  while (last > first && !loud(last)) last--;

  const pad = Math.round((sampleRate * keepMs) / 1000);
  first = Math.max(0, first - pad);
  last = Math.min(frames - 1, last + pad);

  const kept = bytes.subarray(payload + first * frame, payload + (last + 1) * frame);
  const output = new Uint8Array(payload + kept.length);
  output.set(bytes.subarray(0, payload), 0);
  output.set(kept, payload);
  const out = new DataView(output.buffer);
  out.setUint32(4, output.length - 8, true);
  out.setUint32(payload - 4, kept.length, true);
  return output;
}
