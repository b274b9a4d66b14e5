import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { SynthesisCache } from "../../../dist/assets/core/reading/synthesis_cache.js";
import { deferred } from "../talk/scripted_host.js";

const settle = () => new Promise((resolve) => setImmediate(resolve));

/** A short WAV-like answer that the trim leaves as it is. @param {string} tag */
const bytesOf = (tag) => new TextEncoder().encode(`RIFF${tag}`);

/** A cache whose native side answers each request when the test says so. */
function scripted() {
  /** @type {{args: any, answer: ReturnType<typeof deferred>}[]} */
  const requests = [];
  const state = { voice: "en_GB-cori-high.onnx" };
  const cache = new SynthesisCache({
    invoke: (command, args) => {
      assert.equal(command, "synthesize_piper_speech");
      const answer = deferred();
      requests.push({ args, answer });
      return answer.promise;
    },
    voice: () => state.voice,
    pronounce: (text) => text.replace(/\bGUI\b/g, "gooey"),
  });
  return { cache, requests, state };
}

describe("synthesis cache", () => {
  test("one request at a time, in the order asked, with the pronounced text and the voice", async () => {
    const { cache, requests, state } = scripted();
    const first = cache.synth("The GUI", 1);
    const second = cache.synth("Two", 0.8);
    state.voice = "my-voice.onnx";
    const third = cache.synth("Three", 0.8);
    await settle();
    assert.equal(requests.length, 1);
    assert.deepEqual(requests[0].args, { text: "The gooey", rate: 1, voice: "en_GB-cori-high.onnx" });
    requests[0].answer.reject("The local natural voice stopped unexpectedly.");
    await assert.rejects(first);
    await settle();
    assert.equal(requests.length, 2);
    assert.deepEqual(requests[1].args, { text: "Two", rate: 0.8, voice: "en_GB-cori-high.onnx" });
    requests[1].answer.resolve(bytesOf("2"));
    assert.deepEqual(await second, bytesOf("2"));
    await settle();
    assert.deepEqual(requests[2].args, { text: "Three", rate: 0.8, voice: "my-voice.onnx" });
    requests[2].answer.resolve(bytesOf("3"));
    await third;
    assert.deepEqual([...cache.cache.keys()], ["en_GB-cori-high.onnx|0.8|Two", "my-voice.onnx|0.8|Three"]);
  });

  test("the same text, rate and voice is served from the cache, also while pending; a failure is asked again", async () => {
    const { cache, requests, state } = scripted();
    const first = cache.synth("Hello", 1);
    assert.equal(cache.synth("Hello", 1), first);
    assert.notEqual(cache.synth("Hello", 1.1), first);
    state.voice = "other.onnx";
    assert.notEqual(cache.synth("Hello", 1), first);
    await settle();
    requests[0].answer.resolve(bytesOf("a"));
    await first;
    state.voice = "en_GB-cori-high.onnx";
    assert.equal(cache.synth("Hello", 1), first);
    await settle();
    requests[1].answer.reject("failed");
    await settle();
    assert.equal(cache.cache.has("en_GB-cori-high.onnx|1.1|Hello"), false);
    cache.synth("Hello", 1.1).catch(() => {});
    assert.equal(cache.cache.has("en_GB-cori-high.onnx|1.1|Hello"), true);
  });

  test("at most 12 kept, the oldest goes first, and a hit does not refresh it", async () => {
    const { cache } = scripted();
    const first = cache.synth("text 0", 1);
    for (let i = 1; i < 12; i++) cache.synth(`text ${i}`, 1);
    assert.equal(cache.synth("text 0", 1), first);
    cache.synth("text 12", 1);
    assert.equal(cache.cache.size, 12);
    assert.notEqual(cache.synth("text 0", 1), first);
  });

  test("a late failure of an evicted entry leaves the newer entry of its key", async () => {
    const { cache, requests } = scripted();
    const old = cache.synth("again", 1);
    old.catch(() => {});
    for (let i = 1; i <= 12; i++) cache.synth(`text ${i}`, 1).catch(() => {});
    const newer = cache.synth("again", 1);
    assert.notEqual(newer, old);
    await settle();
    requests[0].answer.reject("The local natural voice stopped unexpectedly.");
    await settle();
    assert.equal(cache.cache.get("en_GB-cori-high.onnx|1|again"), newer);
  });

  test("an answer that is not bytes fails, and WAV answers come back trimmed", async () => {
    const { cache, requests } = scripted();
    const none = cache.synth("none", 1);
    const wave = cache.synth("wave", 1);
    await settle();
    requests[0].answer.resolve(null);
    await assert.rejects(none);
    await settle();
    // 44-byte header, 2000 quiet frames, one loud one, 2000 quiet: 662 kept on each side.
    const frames = 4001;
    const file = new Uint8Array(44 + frames * 2);
    const view = new DataView(file.buffer);
    file.set(new TextEncoder().encode("RIFF"), 0);
    file.set(new TextEncoder().encode("WAVEfmt "), 8);
    view.setUint32(16, 16, true);
    view.setUint16(20, 1, true);
    view.setUint16(22, 1, true);
    view.setUint32(24, 22050, true);
    view.setUint16(34, 16, true);
    file.set(new TextEncoder().encode("data"), 36);
    view.setUint32(40, frames * 2, true);
    view.setInt16(44 + 2000 * 2, 9000, true);
    requests[1].answer.resolve(file);
    assert.equal((await wave).length, 44 + (662 * 2 + 1) * 2);
  });
});
