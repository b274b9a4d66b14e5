import { test } from "node:test";
import assert from "node:assert/strict";

import { BrowserRecorder } from "../../../dist/assets/core/talk/browser_recorder.js";

/** A web view's microphone, recorder, analyser and recognition, under the test's control. */
function fakeMedia({ supported = ["audio/webm"], recognition = true, refuse = false } = {}) {
  /** @type {any[]} */
  const log = [];
  const state = {
    /** @type {any} */ recorder: null,
    /** @type {any} */ recognition: null,
    /** @type {(() => void) | null} */ tick: null,
    samples: 128,
    log,
  };
  const media = {
    openMicrophone: async () => {
      log.push("open microphone");
      if (refuse) throw new Error("Permission denied");
      return { getTracks: () => [{ stop: () => log.push("track stopped") }] };
    },
    isTypeSupported: (/** @type {string} */ type) => supported.includes(type),
    createRecorder: (/** @type {any} */ stream, /** @type {string} */ mimeType) => {
      log.push(`recorder ${mimeType || "(default)"}`);
      state.recorder = {
        mimeType,
        state: "inactive",
        ondataavailable: null,
        onstop: null,
        start(/** @type {number} */ slice) {
          log.push(`record in slices of ${slice} ms`);
          this.state = "recording";
        },
        stop() {
          this.state = "inactive";
          log.push("recorder stopped");
          this.ondataavailable?.({ data: new Blob(["tail"], { type: "audio/webm" }) });
          this.onstop?.();
        },
      };
      return state.recorder;
    },
    createAudioContext: () => ({
      createMediaStreamSource: () => ({ connect: () => {} }),
      createAnalyser: () => ({
        fftSize: 0,
        getByteTimeDomainData: (/** @type {Uint8Array} */ frame) => frame.fill(state.samples),
      }),
      close: () => log.push("analyser closed"),
    }),
    createRecognition: recognition
      ? () => {
          state.recognition = {
            continuous: false,
            interimResults: false,
            lang: "",
            onresult: null,
            start: () => log.push("recognition started"),
            stop: () => log.push("recognition stopped"),
            abort: () => log.push("recognition aborted"),
          };
          return state.recognition;
        }
      : null,
    joinAudio: (/** @type {Blob[]} */ parts, /** @type {string} */ type) =>
      new Blob(parts, { type }),
    setInterval: (/** @type {() => void} */ callback, /** @type {number} */ ms) => {
      log.push(`activity every ${ms} ms`);
      state.tick = callback;
      return 1;
    },
    clearInterval: () => {
      log.push("activity stopped");
      state.tick = null;
    },
  };
  return { media, state };
}

/**
 * @param {[string, boolean][]} results text and final flag of each result
 * @param {number} resultIndex
 */
function resultEvent(results, resultIndex) {
  const list = results.map(([transcript, isFinal]) => Object.assign([{ transcript }], { isFinal }));
  return { resultIndex, results: list };
}

test("recording with activity detection and continuous recognition", async () => {
  const { media, state } = fakeMedia({ supported: ["audio/webm", "audio/mp4"] });
  const recorder = new BrowserRecorder(media);
  let activity = 0;
  /** @type {string[]} */
  const transcripts = [];
  await recorder.start(
    () => activity++,
    (text) => transcripts.push(text),
  );
  assert.deepEqual(state.log, [
    "open microphone",
    "recorder audio/webm",
    "record in slices of 1000 ms",
    "activity every 150 ms",
    "recognition started",
  ]);
  assert.equal(state.recognition.continuous, true);
  assert.equal(state.recognition.interimResults, true);
  assert.equal(state.recognition.lang, "en-US");

  state.samples = 130; // (130 - 128) / 128 = 0.0156: quiet
  state.tick?.();
  assert.equal(activity, 0);
  state.samples = 132; // 0.03125: sound
  state.tick?.();
  assert.equal(activity, 1);

  state.recorder.ondataavailable({ data: new Blob([]) });
  state.recorder.ondataavailable({ data: new Blob(["abc"], { type: "audio/webm" }) });
  state.recognition.onresult(resultEvent([["hello", false]], 0));
  state.recognition.onresult(
    resultEvent(
      [
        ["Hello there", true],
        ["how", false],
      ],
      0,
    ),
  );
  state.recognition.onresult(
    resultEvent(
      [
        ["Hello there", true],
        ["how are you", true],
        [" ", false],
      ],
      1,
    ),
  );
  assert.deepEqual(transcripts, ["hello", "Hello there how", "Hello there how are you"]);
  assert.equal(activity, 5);

  const result = await recorder.stop();
  assert.equal(result.transcription, "Hello there how are you");
  assert.equal(result.mimeType, "audio/webm");
  assert.equal(await result.audio?.text(), "abctail");
  assert.deepEqual(state.log.slice(5), [
    "recognition stopped",
    "recorder stopped",
    "activity stopped",
    "analyser closed",
    "track stopped",
  ]);
  assert.deepEqual(await recorder.stop(), { audio: null, mimeType: "", transcription: "" });
});

test("a refused microphone fails the start; without recognition it records without words", async () => {
  const refused = new BrowserRecorder(fakeMedia({ refuse: true }).media);
  await assert.rejects(
    refused.start(
      () => {},
      () => {},
    ),
    /Permission denied/,
  );
  assert.deepEqual(await refused.stop(), { audio: null, mimeType: "", transcription: "" });

  const { media, state } = fakeMedia({ supported: [], recognition: false });
  const recorder = new BrowserRecorder(media);
  await recorder.start(
    () => {},
    () => {},
  );
  assert.equal(state.log[1], "recorder (default)");
  const result = await recorder.stop();
  assert.equal(result.transcription, "");
  assert.equal(result.mimeType, "audio/webm", "the first slice's type");
});

test("cancel stops everything and later results are ignored", async () => {
  const { media, state } = fakeMedia();
  const recorder = new BrowserRecorder(media);
  /** @type {string[]} */
  const transcripts = [];
  await recorder.start(
    () => {},
    (text) => transcripts.push(text),
  );
  const recognition = state.recognition;
  recorder.cancel();
  assert.deepEqual(state.log.slice(-5), [
    "recorder stopped",
    "recognition aborted",
    "activity stopped",
    "analyser closed",
    "track stopped",
  ]);
  recognition.onresult(resultEvent([["too late", true]], 0));
  assert.deepEqual(transcripts, []);
  assert.deepEqual(await recorder.stop(), { audio: null, mimeType: "", transcription: "" });
});
