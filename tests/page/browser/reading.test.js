// Claude's replies read aloud in headless Chromium, through the scripted fake channel: the
// reply-state poll, the synthesised WAV trimmed and played from a blob, ▶/Ⅱ, and the web view's
// voice when synthesis fails. The page's audio elements and speech synthesis are fakes that the
// test ends; the page's clock stands still and the tests move it.

import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { fakeSpeechSynthesis } from "../support/fake_speech_synthesis.js";
import { barCells, barStatus as status, pageTests, posted, runFor as run, statusBecomes, until } from "../support/browser.js";

const { withPage } = pageTests();

const SETTINGS_KEY = "vessimoran-voice-settings-v2:Primary Reader";
const OLD = "A reply that was on screen when the bar opened.";
const REPLY = "Here is the new reply, read aloud.";

/** @typedef {import("../support/browser.js").ScriptedAnswer} ScriptedAnswer */

/**
 * A mono 16-bit WAV at 22050 Hz: 4000 quiet frames, 100 loud ones, 4000 quiet.
 * @returns {Buffer}
 */
function toneWav() {
  const frames = 8100;
  const file = Buffer.alloc(44 + frames * 2);
  file.write("RIFF", 0, "latin1");
  file.writeUInt32LE(file.length - 8, 4);
  file.write("WAVEfmt ", 8, "latin1");
  file.writeUInt32LE(16, 16);
  file.writeUInt16LE(1, 20);
  file.writeUInt16LE(1, 22);
  file.writeUInt32LE(22050, 24);
  file.writeUInt32LE(44100, 28);
  file.writeUInt16LE(2, 32);
  file.writeUInt16LE(16, 34);
  file.write("data", 36, "latin1");
  file.writeUInt32LE(frames * 2, 40);
  for (let i = 4000; i < 4100; i++) file.writeInt16LE(i % 2 === 0 ? 8000 : -8000, 44 + 2 * i);
  return file;
}
const TRIMMED_LENGTH = 44 + (662 + 100 + 662) * 2;

/** Audio elements under the test's control (window.__speech). */
function fakeAudio() {
  const scope = /** @type {any} */ (window);
  const speech = {
    audios: /** @type {any[]} */ ([]),
    log: /** @type {string[]} */ ([]),
    blobs: /** @type {{size: number, type: string}[]} */ ([]),
  };
  scope.__speech = speech;
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = (blob) => {
    if (blob instanceof Blob) speech.blobs.push({ size: blob.size, type: blob.type });
    return createObjectURL.call(URL, blob);
  };
  scope.Audio = class {
    /** @param {string} src */
    constructor(src) {
      this.src = src;
      this.paused = true;
      this.ended = false;
      this.currentTime = 0;
      /** @type {any} */
      this.onended = null;
      /** @type {any} */
      this.onerror = null;
      speech.audios.push(this);
    }
    play() {
      speech.log.push("play");
      this.paused = false;
      this.currentTime = 0.2;
      return Promise.resolve();
    }
    pause() {
      if (!this.paused) speech.log.push("pause");
      this.paused = true;
    }
  };
}

/**
 * @param {Record<string, ScriptedAnswer>} answers
 * @param {Record<string, unknown>} [settings]
 * @returns {Parameters<typeof withPage>[0]}
 */
function readingPage(answers, settings = {}) {
  return {
    label: "main",
    pausedClock: true,
    setUp: [fakeAudio, fakeSpeechSynthesis],
    storage: { [SETTINGS_KEY]: JSON.stringify({ readClaudeReplies: true, ...settings }) },
    answers: {
      claude_reply_state: { value: { busy: false, replyCount: 1, latest: OLD, recent: [OLD] } },
      synthesize_piper_speech: { bytes: toneWav().toString("base64") },
      ...answers,
    },
  };
}

/** @param {import("playwright-core").Page} page an audio played or the web view's voice spoke */
const somethingSpoken = (page) =>
  until(page, () =>
    page.evaluate(() => {
      const scope = /** @type {any} */ (window);
      return scope.__speech.log.length > 0 || scope.__synthesis.said.length > 0;
    }),
  );

/** @param {import("playwright-core").Page} page */
async function playButton(page) {
  const cells = await barCells(page);
  const play = cells.find((cell) => cell.label === "Pause reading" || cell.label === "Read");
  assert.ok(play, "the bar has a play button");
  return play;
}

/**
 * The reply shows up below the known one and comes back unchanged on the next poll.
 * @param {import("playwright-core").Page} page
 */
async function replyArrives(page) {
  await run(page, 1000);
  await page.evaluate(
    ([old, reply]) => {
      /** @type {any} */ (window).__answers.claude_reply_state = {
        value: { busy: false, replyCount: 2, latest: reply, recent: [old, reply] },
      };
    },
    [OLD, REPLY],
  );
  await run(page, 2000);
  await run(page, 30);
}

describe("reading replies aloud", () => {
  test("a new reply is synthesised, trimmed, played, paused and resumed, then the bar is idle", async () => {
    await withPage(readingPage({}), async (page) => {
      await replyArrives(page);
      await statusBecomes(page, "Reading part 1 of 1");
      await somethingSpoken(page);
      const requests = (await posted(page)).filter((m) => m.cmd === "synthesize_piper_speech");
      assert.deepEqual(requests.map((m) => m.args), [
        { text: REPLY, rate: 1, voice: "en_GB-cori-high.onnx" },
      ]);
      const played = await page.evaluate(() => {
        const speech = /** @type {any} */ (window).__speech;
        return { src: String(speech.audios[0].src), blobs: speech.blobs, log: [...speech.log] };
      });
      assert.match(played.src, /^blob:/);
      assert.deepEqual(played.blobs, [{ size: TRIMMED_LENGTH, type: "audio/wav" }]);
      assert.deepEqual(played.log, ["play"]);
      assert.deepEqual(
        (({ label, title, text, disabled }) => ({ label, title, text, disabled }))(await playButton(page)),
        { label: "Pause reading", title: "Pause", text: "Ⅱ", disabled: false },
      );

      await page.getByRole("button", { name: "Pause reading" }).click();
      await statusBecomes(page, "Reading paused");
      assert.equal((await playButton(page)).text, "▶");
      await page.getByRole("button", { name: "Read", exact: true }).click();
      await statusBecomes(page, "Reading continued");
      assert.deepEqual(await page.evaluate(() => /** @type {any} */ (window).__speech.log), ["play", "pause", "play"]);

      await page.evaluate(() => {
        const audio = /** @type {any} */ (window).__speech.audios[0];
        audio.ended = true;
        audio.onended({});
      });
      await statusBecomes(page, "Finished reading — press Talk when ready");
      assert.equal((await playButton(page)).disabled, true);
    });
  });

  test("a failed synthesis is read with the web view's voice", async () => {
    const answers = { synthesize_piper_speech: { error: "The local natural voice stopped unexpectedly." } };
    await withPage(readingPage(answers, { speechRate: 1.2 }), async (page) => {
      await replyArrives(page);
      await somethingSpoken(page);
      const spoken = await page.evaluate(() => {
        const scope = /** @type {any} */ (window);
        const synthesis = scope.__synthesis;
        return { audio: [...scope.__speech.log], said: [...synthesis.said], rate: synthesis.utterances[0]?.rate };
      });
      assert.deepEqual(spoken, { audio: [], said: [REPLY], rate: 1.2 });
      await statusBecomes(page, "Reading part 1 of 1");
      await page.evaluate(() => /** @type {any} */ (window).__synthesis.utterances[0].onend({}));
      await statusBecomes(page, "Finished reading — press Talk when ready");
    });
  });

  test("without the reply-state command the bar says so after five polls and keeps polling", async () => {
    const answers = { claude_reply_state: { error: "Command claude_reply_state not found" } };
    await withPage(readingPage(answers), async (page) => {
      await run(page, 4000);
      assert.notEqual(await status(page), "Auto-read: the Claude desktop app isn't open (or can't be read).");
      await run(page, 1000);
      await statusBecomes(page, "Auto-read: the Claude desktop app isn't open (or can't be read).");
      await run(page, 2000);
      const polls = (await posted(page)).filter((m) => m.cmd === "claude_reply_state").length;
      assert.equal(polls, 7);
    });
  });
});
