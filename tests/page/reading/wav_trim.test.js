import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { trimWavSilence } from "../../../dist/assets/core/reading/wav_trim.js";

/**
 * A WAV file built from its parts.
 * @param {object} options
 * @param {number[][]} [options.frames] the samples of each frame, one per channel
 * @param {number} [options.channels]
 * @param {number} [options.rate]
 * @param {number} [options.bits]
 * @param {{id: string, body: number[]}[]} [options.before] chunks between "fmt " and "data"
 * @param {{id: string, body: number[]}[]} [options.after] chunks after "data"
 * @param {boolean} [options.fmt] whether there is a "fmt " chunk
 */
function wav({ frames = [], channels = 1, rate = 22050, bits = 16, before = [], after = [], fmt = true }) {
  const samples = frames.flat();
  const data = new Uint8Array(samples.length * 2);
  const dataView = new DataView(data.buffer);
  samples.forEach((sample, i) => dataView.setInt16(2 * i, sample, true));
  const format = new Uint8Array(16);
  const f = new DataView(format.buffer);
  f.setUint16(0, 1, true);
  f.setUint16(2, channels, true);
  f.setUint32(4, rate, true);
  f.setUint32(8, (rate * channels * bits) / 8, true);
  f.setUint16(12, (channels * bits) / 8, true);
  f.setUint16(14, bits, true);
  const chunks = [
    ...(fmt ? [{ id: "fmt ", body: [...format] }] : []),
    ...before,
    { id: "data", body: [...data] },
    ...after,
  ];
  /** @type {number[]} */
  const body = [..."WAVE"].map((c) => c.charCodeAt(0));
  for (const chunk of chunks) {
    const head = new Uint8Array(8);
    [...chunk.id].forEach((c, i) => (head[i] = c.charCodeAt(0)));
    new DataView(head.buffer).setUint32(4, chunk.body.length, true);
    body.push(...head, ...chunk.body);
    if (chunk.body.length % 2 === 1) body.push(0);
  }
  const file = new Uint8Array(8 + body.length);
  [..."RIFF"].forEach((c, i) => (file[i] = c.charCodeAt(0)));
  new DataView(file.buffer).setUint32(4, body.length, true);
  file.set(body, 8);
  return file;
}

/** @param {number} n @param {number} [value] */
const mono = (n, value = 0) => Array.from({ length: n }, () => [value]);

/**
 * The payload frames of a WAV and its sizes as declared.
 * @param {Uint8Array} bytes
 * @param {number} channels
 */
function read(bytes, channels) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 12;
  while (String.fromCharCode(...bytes.subarray(at, at + 4)) !== "data") {
    const size = view.getUint32(at + 4, true);
    at += 8 + size + (size % 2);
  }
  const size = view.getUint32(at + 4, true);
  /** @type {number[][]} */
  const frames = [];
  for (let p = at + 8; p + 2 * channels <= at + 8 + size; p += 2 * channels) {
    frames.push(Array.from({ length: channels }, (_, c) => view.getInt16(p + 2 * c, true)));
  }
  return { riffSize: view.getUint32(4, true), length: bytes.length, dataSize: size, frames };
}

describe("WAV silence trimming", () => {
  test("the quiet ends are cut to 30 ms (662 frames at 22050 Hz); 500 itself is quiet", () => {
    const frames = [...mono(2000, 500), [-501], ...mono(10, 3), [900], ...mono(3000, -500)];
    const out = read(trimWavSilence(wav({ frames })), 1);
    assert.equal(out.frames.length, 662 + 12 + 662);
    assert.deepEqual(out.frames[662], [-501]);
    assert.deepEqual(out.frames[673], [900]);
    assert.equal(out.riffSize, out.length - 8);
    assert.equal(out.dataSize, out.frames.length * 2);
    // Padding stops at the file's ends, and at 8000 Hz it is 240 frames.
    const near = read(trimWavSilence(wav({ frames: [...mono(5), [1000], ...mono(1000)], rate: 8000 })), 1);
    assert.equal(near.frames.length, 5 + 1 + 240);
  });

  test("stereo keeps whole frames and either channel makes a frame loud", () => {
    const frames = [...Array.from({ length: 1000 }, () => [0, 0]), [0, 2000], [3000, 0], ...Array.from({ length: 1000 }, () => [1, -1])];
    const out = read(trimWavSilence(wav({ frames, channels: 2 })), 2);
    assert.equal(out.frames.length, 662 + 2 + 662);
    assert.deepEqual(out.frames[662], [0, 2000]);
    assert.deepEqual(out.frames[663], [3000, 0]);
  });

  test("chunks before data are kept and chunks after it are dropped", () => {
    const input = wav({
      frames: [...mono(700), [600], ...mono(700)],
      before: [{ id: "LIST", body: [1, 2, 3] }],
      after: [{ id: "junk", body: [9, 9] }],
    });
    const output = trimWavSilence(input);
    const out = read(output, 1);
    assert.equal(out.frames.length, 662 + 1 + 662);
    assert.equal(out.length, 12 + 24 + 12 + 8 + out.dataSize);
    assert.deepEqual([...output.subarray(36, 44)], [..."LIST"].map((c) => c.charCodeAt(0)).concat([3, 0, 0, 0]));
  });

  test("what does not fit is played unchanged", () => {
    const loud = [...mono(1000), [5000], ...mono(1000)];
    const truncated = wav({ frames: loud }).subarray(0, 40);
    const notWave = wav({ frames: loud });
    notWave[8] = "X".charCodeAt(0);
    const noData = wav({ frames: loud });
    noData[36] = "D".charCodeAt(0);
    // 44 bytes whose fmt chunk ends before its fields: a "junk" chunk, then the fmt chunk's head.
    const shortFmt = new Uint8Array(44);
    shortFmt.set(new TextEncoder().encode("RIFF\x24\0\0\0WAVEjunk\x0c"), 0);
    shortFmt.set(new TextEncoder().encode("fmt \x10"), 32);
    const cases = {
      silent: wav({ frames: mono(3000, 500) }),
      "8-bit": wav({ frames: loud, bits: 8 }),
      "24-bit": wav({ frames: loud, bits: 24 }),
      "no sample rate": wav({ frames: loud, rate: 0 }),
      "no fmt chunk": wav({ frames: loud, fmt: false }),
      "0 channels": wav({ frames: loud, channels: 0 }),
      "shorter than 44 bytes": truncated,
      "not WAVE": notWave,
      "no data chunk": noData,
      "a fmt chunk cut short": shortFmt,
      "not RIFF": new TextEncoder().encode("<html>an error page, not a sound at all</html>"),
    };
    for (const [name, bytes] of Object.entries(cases)) {
      assert.equal(trimWavSilence(bytes), bytes, name);
    }
  });

  test("a data chunk longer than the file is read up to the end", () => {
    const input = wav({ frames: [...mono(1000), [4000], ...mono(1000)] });
    new DataView(input.buffer).setUint32(40, 0x7fffffff, true);
    const out = read(trimWavSilence(input), 1);
    assert.equal(out.frames.length, 662 + 1 + 662);
    assert.equal(out.dataSize, (662 + 1 + 662) * 2);
  });
});
