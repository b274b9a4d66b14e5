// A whole talk through the real Linux program on the test display: another program's text window
// has the focus, Talk is pressed and let go through the talk events (let go before any words, so
// the talk keeps listening), the stand-in dictation helper says the words, the silence countdown
// ends the talk and the words are typed into the text window; with Enter after typing; and with
// the window gone before the words could be typed, when they are kept on the bar and on the
// clipboard.

import assert from "node:assert/strict";
import { test } from "node:test";

import { inWorld, ProgramWorld, waitFor } from "./support/world.js";

const WORDS = "hello from the talk bar";
const TYPED = "Hello from the talk bar ";
const TITLE = "Talk test — notes";
// A point on the Talk button's ring in the bar's window, and the ring's colour while listening.
const TALK_RING = /** @type {const} */ ([10, 26]);
const LISTENING_BLUE = [0x5c, 0xc8, 0xff];
const READY_GREEN = [0x00, 0xef, 0xb1];
const KEPT_BOX_RED = [0xf2, 0x72, 0x6f];

/**
 * @param {number[]} colour
 * @param {number[]} wanted
 */
function isNear(colour, wanted) {
  return colour.length === 3 && colour.every((value, i) => Math.abs(value - wanted[i]) <= 24);
}

/**
 * The program up, the text window in front with the focus, and Talk tapped: down, then up as
 * soon as the talk has started the dictation (before any words).
 * @param {ProgramWorld} world
 */
async function tapTalkIntoTextWindow(world) {
  const window = await world.openTextWindow(TITLE);
  await world.startProgram();
  await window.focus();
  await world.talk("down");
  await waitFor("the press to start the dictation", async () =>
    (await world.helperReceived()).includes("start"),
  );
  await world.talk("up");
  return window;
}

/**
 * Asserts that the texts occur in the list in this order (other lines may come between).
 * @param {string[]} list
 * @param {(string | RegExp)[]} wanted
 */
function assertInOrder(list, wanted) {
  let at = 0;
  for (const item of wanted) {
    const found = list.findIndex(
      (line, i) => i >= at && (typeof item === "string" ? line === item : item.test(line)),
    );
    assert.ok(found >= 0, `"${item}" missing after line ${at} of:\n${list.join("\n")}`);
    at = found + 1;
  }
}

/** @param {ProgramWorld} world */
async function pressTexts(world) {
  return (await world.pressLog()).map((entry) => entry.text);
}

test("a tap on Talk types the dictated words into the window in front", async () => {
  await inWorld({ words: WORDS }, async (world) => {
    const window = await tapTalkIntoTextWindow(world);

    // Recording: the user counts as talking, and the bar shows it.
    await waitFor("the bar to record", async () =>
      (await pressTexts(world)).includes("start done, state recording"),
    );
    assert.deepEqual(await world.talkState().then((state) => state?.talking), true);
    const bar = await world.barWindow();
    // Whether the dictation had already been stopped when the picture that showed the ring was
    // taken: then the picture would not be of the recording.
    let stoppedBeforePicture = false;
    await waitFor("the bar to show the recording (the Talk button's blue ring)", async () => {
      const stoppedAlready = (await world.helperReceived()).includes("stop");
      const picture = await world.screenshot("e2e-bar-recording.png", bar);
      if (!isNear(await world.pixel(picture, ...TALK_RING), LISTENING_BLUE)) return false;
      stoppedBeforePicture = stoppedAlready;
      return true;
    }, { timeoutMs: 8000, everyMs: 50 });
    assert.ok(!stoppedBeforePicture, "the picture came after the recording");
    await world.cueWords();

    let firstTextAt = 0;
    const typed = await waitFor("the words in the text window", async () => {
      const text = await window.text();
      if (text !== "" && firstTextAt === 0) firstTextAt = Date.now();
      return text === TYPED ? text : null;
    });
    assert.equal(typed, TYPED);
    assert.deepEqual(await world.helperReceived(), ["start", "stop"]);
    await waitFor("the finish in the press log", async () =>
      (await pressTexts(world)).some((line) => line.startsWith("finish")),
    );
    // The native calls in their order (each one caused by the one before): the start of the
    // dictation, the words, the stop of the dictation, then the typing.
    const log = await world.pressLog();
    const at = (/** @type {string} */ text) => log.find((entry) => entry.text === text)?.at ?? NaN;
    const [started] = await world.helperMarks("start");
    const [said] = await world.helperMarks("words");
    const [stopped] = await world.helperMarks("stop");
    assert.ok(started <= at("start done, state recording"), "the start answered before recording");
    assert.ok(said < stopped, "the words came before the stop");
    assert.ok(stopped <= firstTextAt, "the dictation stopped before the typing");
    assertInOrder(await pressTexts(world), [
      "copilot pressed, state idle",
      "press starts the mic, state idle",
      "start done, state recording",
      `finish, typed 5 words into "${TITLE}"`,
    ]);
    assertInOrder(await pressTexts(world), [
      "copilot pressed, state idle",
      /^copilot released, state (starting|recording)$/,
      /^let go before any words after \d+ ms, keeps listening, state (starting|recording)$/,
      `finish, typed 5 words into "${TITLE}"`,
    ]);
    await waitFor("the talk state to say nobody talks", async () => (await world.talkState())?.talking === false);
    assert.equal(await window.text(), TYPED, "nothing more was typed");
  });
});

test("with Enter after typing, Enter follows the words", async () => {
  const options = { words: WORDS, wordsAfterMs: 300, settings: { pressEnterAfterTyping: true } };
  await inWorld(options, async (world) => {
    const window = await tapTalkIntoTextWindow(world);
    await waitFor("the finish in the press log", async () =>
      (await pressTexts(world)).some((line) => line.startsWith("finish")),
    );
    assert.ok((await pressTexts(world)).includes(`finish, typed 5 words into "${TITLE}"`));
    const text = await window.text();
    assert.equal(
      text,
      `${TYPED}\n`,
      text === TYPED ? "no Enter: the stored setting did not reach the page" : "the typed text",
    );
  });
});

test("when the window closes during the talk, the words are kept on the bar and the clipboard", async () => {
  await inWorld({ words: WORDS }, async (world) => {
    const window = await tapTalkIntoTextWindow(world);
    await window.close();
    await world.cueWords();

    await waitFor("the failed finish in the press log", async () =>
      (await pressTexts(world)).some((line) => line.startsWith("finish")),
    );
    assert.ok(
      (await pressTexts(world)).includes(
        "finish failed, The window you were typing in has closed. Nothing was typed.",
      ),
    );
    const copied = await waitFor("the kept words on the clipboard", async () => {
      const text = await world.clipboard();
      return text === WORDS.replace(/^h/, "H") ? text : null;
    });
    assert.equal(copied, "Hello from the talk bar");
    const bar = await world.barWindow();
    const picture = await waitFor("the bar to be ready again (the Talk button's green ring)", async () => {
      const file = await world.screenshot("e2e-bar-kept-words.png", bar);
      return isNear(await world.pixel(file, ...TALK_RING), READY_GREEN) ? file : null;
    }, { timeoutMs: 5000, everyMs: 50 });
    // The kept words' box under the bar: its red border crosses the column below the bar. The
    // window grows to hold the box once the page has laid it out, so a few pictures may be taken.
    /** @type {number[][]} */
    let column = [];
    let shown = picture;
    const boxSeen = async () => {
      column = [];
      for (let y = 50; y < 70; y++) column.push(await world.pixel(shown, 100, y));
      return column.some((colour) => isNear(colour, KEPT_BOX_RED));
    };
    await waitFor("the kept-words box under the bar", async () => {
      if (await boxSeen()) return true;
      shown = await world.screenshot("e2e-bar-kept-words.png", bar);
      return boxSeen();
    }, { timeoutMs: 5000, everyMs: 50, diagnose: async () => `no kept-words box under the bar: ${JSON.stringify(column)}` });
  });
});
