import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { SpeechPlayer } from "../../../dist/assets/core/reading/speech_player.js";
import { SynthesisCache } from "../../../dist/assets/core/reading/synthesis_cache.js";
import { FakeTimers, deferred, startTime } from "../talk/scripted_host.js";

/** An audio element that plays when told; its start can be made to fail. */
class FakeAudio {
  /** @param {string} url @param {string[]} log */
  constructor(url, log) {
    this.url = url;
    this.log = log;
    this.paused = true;
    this.ended = false;
    this.currentTime = 0;
    this.failStart = false;
    /** @type {((event: any) => void) | null} */
    this.onended = null;
    /** @type {((event: any) => void) | null} */
    this.onerror = null;
  }

  play() {
    if (this.failStart) return Promise.reject(new Error("NotAllowedError"));
    this.log.push(`play ${this.url}`);
    this.paused = false;
    this.currentTime = 0.5;
    return Promise.resolve();
  }

  pause() {
    this.paused = true;
  }

  end() {
    this.ended = true;
    this.paused = true;
    this.onended?.({});
  }
}

/** Speech synthesis as Chromium keeps it: a cancel leaves a paused synthesis paused. */
class FakeSynthesis {
  /** @param {string[]} log */
  constructor(log) {
    this.log = log;
    this.speaking = false;
    this.pending = false;
    this.paused = false;
    /** @type {any} */
    this.current = null;
  }

  /** @param {any} utterance */
  speak(utterance) {
    this.log.push(`say ${utterance.text} at ${utterance.rate}${this.paused ? " (held)" : ""}`);
    this.current = utterance;
    this.speaking = true;
  }

  cancel() {
    const current = this.current;
    this.current = null;
    this.speaking = false;
    current?.onerror?.({ error: "canceled" });
  }

  pause() {
    this.paused = true;
  }

  resume() {
    this.paused = false;
  }
}

/** A player over a scripted native side, fake media and fake timers. */
function world({ insideApp = true } = {}) {
  const timers = new FakeTimers(startTime);
  /** @type {string[]} */
  const log = [];
  /** @type {{args: any, answer: ReturnType<typeof deferred>}[]} */
  const requests = [];
  /** @type {FakeAudio[]} */
  const audios = [];
  const synthesis = new FakeSynthesis(log);
  let urls = 0;
  const pronounce = (/** @type {string} */ text) => text.replace(/\bGUI\b/g, "gooey");
  const cache = new SynthesisCache({
    invoke: (_command, args) => {
      const answer = deferred();
      requests.push({ args, answer });
      return answer.promise;
    },
    voice: () => "en_GB-cori-high.onnx",
    pronounce,
  });
  const player = new SpeechPlayer({
    insideApp,
    cache,
    pronounce,
    timers: timers.api(),
    media: {
      objectUrl: (bytes, type) => `blob:${++urls}:${type}:${bytes.length}`,
      revokeUrl: (url) => log.push(`revoke ${url}`),
      createAudio: (url) => {
        const audio = new FakeAudio(url, log);
        audios.push(audio);
        return audio;
      },
      createUtterance: (text) => /** @type {any} */ ({ text, rate: 1, onstart: null, onend: null, onerror: null }),
      synthesis: () => synthesis,
    },
  });
  /** @type {string[]} */
  const calls = [];
  const speak = (/** @type {string} */ text, gapMs = 0, rate = 1) =>
    player.speak(text, rate, () => calls.push(`done ${text}`), () => calls.push(`stop ${text}`), gapMs);
  return { timers, log, requests, audios, synthesis, player, calls, speak };
}

const WAV = new TextEncoder().encode("RIFF and not much else");

describe("speech player", () => {
  test("the local voice's sound plays from a blob; the next chunk comes after the silence", async () => {
    const { timers, log, requests, audios, calls, speak } = world();
    speak("The GUI works.", 350);
    await timers.settle();
    assert.deepEqual(requests[0].args, { text: "The gooey works.", rate: 1, voice: "en_GB-cori-high.onnx" });
    requests[0].answer.resolve(WAV);
    await timers.settle();
    assert.deepEqual(log, [`play blob:1:audio/wav:${WAV.length}`]);
    audios[0].end();
    assert.deepEqual(log.slice(1), [`revoke blob:1:audio/wav:${WAV.length}`]);
    await timers.advance(349);
    assert.deepEqual(calls, []);
    await timers.advance(1);
    assert.deepEqual(calls, ["done The GUI works."]);
  });

  test("a failed synthesis speaks the chunk with the web view's voice, pronounced, at the rate", async () => {
    const { timers, log, requests, synthesis, calls, speak } = world();
    speak("First GUI.", 0, 1.3);
    await timers.settle();
    requests[0].answer.reject("The local natural voice stopped unexpectedly.");
    await timers.settle();
    assert.deepEqual(log, ["say First gooey. at 1.3"]);
    synthesis.current.onend({});
    assert.deepEqual(calls, ["done First GUI."]);
  });

  test("an element that cannot start falls back, and the voice's error stops the reading", async () => {
    const { timers, log, requests, synthesis, calls, player } = world();
    const origin = player.media.createAudio;
    player.media.createAudio = (url) => {
      const audio = /** @type {FakeAudio} */ (origin(url));
      audio.failStart = true;
      return audio;
    };
    player.speak("Hello.", 1, () => calls.push("done"), () => calls.push("stop"));
    await timers.settle();
    requests[0].answer.resolve(WAV);
    await timers.settle();
    assert.equal(log.filter((line) => line.startsWith("say Hello.")).length, 1);
    synthesis.current.onerror({ error: "synthesis-failed" });
    assert.deepEqual(calls, ["stop"]);
  });

  test("pause while synthesising, resume after the sound came: it plays from its start and goes on", async () => {
    const { timers, log, requests, audios, synthesis, calls, speak, player } = world();
    speak("Chunk.");
    await timers.settle();
    player.pause();
    assert.equal(player.paused, true);
    requests[0].answer.resolve(WAV);
    await timers.settle();
    assert.equal(audios.length, 1);
    assert.deepEqual(log, []);
    player.resume();
    await timers.settle();
    assert.deepEqual(log, [`play blob:1:audio/wav:${WAV.length}`]);
    // The pause reached the web view's voice (nothing played then); it does not stay paused.
    assert.equal(synthesis.paused, false);
    audios[0].end();
    assert.deepEqual(calls, ["done Chunk."]);
  });

  test("a pause in the silence holds the next chunk until resume", async () => {
    const { timers, requests, audios, calls, speak, player } = world();
    speak("One.", 300);
    await timers.settle();
    requests[0].answer.resolve(WAV);
    await timers.settle();
    audios[0].end();
    player.pause();
    await timers.advance(5000);
    assert.deepEqual(calls, []);
    assert.equal(player.paused, true);
    player.resume();
    assert.deepEqual(calls, ["done One."]);

    // A resume before the silence ran out: the next chunk comes when it ends.
    speak("Two.", 300);
    await timers.settle();
    requests[1].answer.resolve(WAV);
    await timers.settle();
    audios[1].end();
    player.pause();
    await timers.advance(100);
    player.resume();
    await timers.advance(199);
    assert.deepEqual(calls, ["done One."]);
    await timers.advance(1);
    assert.deepEqual(calls, ["done One.", "done Two."]);
  });

  test("a stop during synthesis plays nothing later and calls back nothing; the sound stays cached", async () => {
    const { timers, log, requests, calls, speak, player } = world();
    speak("Gone.");
    await timers.settle();
    player.stop();
    requests[0].answer.resolve(WAV);
    await timers.advance(5000);
    assert.deepEqual(log, []);
    assert.deepEqual(calls, []);
    speak("Gone.");
    await timers.settle();
    assert.equal(requests.length, 1);
    assert.equal(log.length, 1);
  });

  test("a cancel never leaves the web view's voice paused", async () => {
    const { timers, log, synthesis, calls, speak, player } = world({ insideApp: false });
    speak("Outside.", 500);
    assert.deepEqual(log, ["say Outside. at 1"]);
    player.pause();
    assert.equal(synthesis.paused, true);
    player.stop();
    assert.equal(synthesis.paused, false);
    speak("Next.");
    assert.deepEqual(log.slice(1), ["say Next. at 1"]);
    // Outside the program there is no silence after a chunk.
    synthesis.current.onend({});
    assert.deepEqual(calls, ["done Next."]);
    await timers.settle();
  });

  test("an utterance that stops speaking without an end event finishes within 400 ms", async () => {
    const { timers, synthesis, calls, speak } = world({ insideApp: false });
    speak("Silent end.");
    synthesis.current.onstart({});
    await timers.advance(400);
    assert.deepEqual(calls, []);
    synthesis.speaking = false;
    await timers.advance(400);
    assert.deepEqual(calls, ["done Silent end."]);
    await timers.advance(2000);
    assert.deepEqual(calls, ["done Silent end."]);
  });
});
