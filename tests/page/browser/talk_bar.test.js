// The talk bar run by its talk flow in headless Chromium, through the scripted fake channel: the
// bar's look and enabled controls in each state, the countdown read-out, the live words, the
// microphone note and the kept words with Copy and Clear. The page's clock stands still; the
// tests move it.

import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { barCells, pageTests, posted } from "../support/browser.js";

const { origin, withPage } = pageTests();

const SETTINGS_KEY = "vessimoran-voice-settings-v2:Primary Reader";
const NOTEPAD = { title: "Untitled - Notepad", isClaude: false };
const CLOSED = "The window you were typing in has closed. Nothing was typed.";

/** @typedef {import("../support/browser.js").ScriptedAnswer} ScriptedAnswer */

/**
 * @param {Record<string, unknown>} settings stored before the page loads
 * @param {Record<string, ScriptedAnswer>} answers
 * @returns {Parameters<typeof withPage>[0]}
 */
function talkPage(settings, answers) {
  return {
    label: "main",
    pausedClock: true,
    storage: { [SETTINGS_KEY]: JSON.stringify(settings) },
    answers: {
      prepare_native_dictation: "hold",
      capture_typing_target: { value: NOTEPAD },
      start_native_dictation: "hold",
      ...answers,
    },
  };
}

/**
 * Lets the page's promises and due timers run, moving its clock by ms.
 * @param {import("playwright-core").Page} page
 * @param {number} [ms]
 */
async function run(page, ms = 0) {
  await page.clock.runFor(ms);
  await page.evaluate(() => new Promise((resolve) => queueMicrotask(() => resolve(undefined))));
}

/**
 * Answers the held request of that name.
 * @param {import("playwright-core").Page} page
 * @param {string} key
 * @param {{value: unknown} | {error: string}} [answer]
 */
async function release(page, key, answer = { value: null }) {
  await page.waitForFunction((name) => /** @type {any} */ (window).__bridge.held().includes(name), key);
  await page.evaluate(([name, reply]) => /** @type {any} */ (window).__bridge.release(name, reply), /** @type {const} */ ([key, answer]));
  await run(page);
}

/**
 * @param {import("playwright-core").Page} page
 * @param {string} event
 * @param {unknown} payload
 */
async function emit(page, event, payload) {
  await page.evaluate(([name, value]) => /** @type {any} */ (window).__bridge.emit(name, value), /** @type {const} */ ([event, payload]));
  await run(page);
}

/** @param {import("playwright-core").Page} page */
async function enabledControls(page) {
  return (await barCells(page)).filter((cell) => cell.disabled === false).map((cell) => cell.label);
}

/** @param {import("playwright-core").Page} page */
function talkButtonClass(page) {
  return page.locator(".main-mic").getAttribute("class");
}

/** @param {import("playwright-core").Page} page */
function status(page) {
  return page.locator(".voice-floater").getAttribute("title");
}

/** @param {import("playwright-core").Page} page */
function countdown(page) {
  return page.locator(".countdown-display").textContent();
}

/**
 * The boxes under the bar, each as its class and text.
 * @param {import("playwright-core").Page} page
 */
function boxes(page) {
  return page.$$eval(".voice-shell > :not(.voice-floater)", (nodes) =>
    nodes.map((node) => ({ className: node.className, text: node.textContent })),
  );
}

/**
 * The invoked command names, in order, without the press log.
 * @param {import("playwright-core").Page} page
 */
async function commands(page) {
  return (await posted(page)).filter((message) => message.t === "invoke" && message.cmd !== "press_log").map((message) => message.cmd);
}

const ALWAYS = ["Shrink down", "Continuous listening off, 1 shot", "Read the highlighted selection aloud", "Settings", "Close"];

/**
 * Opens the bar with the engine ready and Talk pressed, up to the state the test wants.
 * @param {import("playwright-core").Page} page
 * @param {"starting" | "recording"} until
 */
async function startTalk(page, until) {
  await release(page, "prepare_native_dictation");
  await page.getByRole("button", { name: "Talk", exact: true }).click();
  await run(page);
  if (until === "recording") await release(page, "start_native_dictation");
}

describe("a talk on the bar", () => {
  test("each state shows its Talk class, enabled controls and status", async () => {
    await withPage(talkPage({ showTextUnderBar: true }, {}), async (page) => {
      // The engine is being prepared.
      assert.equal(await talkButtonClass(page), "icon-control main-mic mic-not-ready");
      assert.deepEqual(await enabledControls(page), ALWAYS);
      assert.equal(await status(page), "Starting the speech engine…");

      await release(page, "prepare_native_dictation");
      assert.equal(await talkButtonClass(page), "icon-control main-mic mic-ready");
      assert.deepEqual(await enabledControls(page), ["Talk", ...ALWAYS]);
      assert.equal(await status(page), "Ready — click into a text box, then press Talk");
      assert.equal(await page.locator(".main-mic").getAttribute("title"), "Ready — click into a text box, then press Talk");

      await page.getByRole("button", { name: "Talk", exact: true }).click();
      await run(page);
      assert.equal(await talkButtonClass(page), "icon-control main-mic mic-not-ready");
      assert.deepEqual(await enabledControls(page), [...ALWAYS, "Stop everything"]);
      assert.equal(await status(page), 'Starting the microphone for "Untitled - Notepad"…');
      assert.deepEqual(await boxes(page), []);

      await release(page, "start_native_dictation");
      assert.equal(await talkButtonClass(page), "icon-control main-mic mic-listening");
      assert.equal(await page.locator(".voice-floater").getAttribute("class"), "voice-floater companion is-listening");
      assert.deepEqual(await enabledControls(page), [
        "Shrink down",
        "Add 5 seconds",
        "Insert now",
        ...ALWAYS.slice(1),
        "Stop everything",
      ]);
      assert.equal(await status(page), 'Listening — pause to insert into "Untitled - Notepad", then I stop (one-shot)');
      assert.deepEqual(await boxes(page), [
        { className: "live-text placeholder", text: "Listening… speak and I'll show the words here" },
      ]);
      assert.equal(await page.locator(".live-text").getAttribute("title"), "What the microphone is hearing");
      assert.deepEqual(await commands(page), [
        "set_keep_on_top",
        "set_talk_state",
        "prepare_native_dictation",
        "pause_voice_reader",
        "claude_reply_state",
        "capture_typing_target",
        "show_bar_without_focus",
        "return_to_typing_target",
        "start_native_dictation",
        "set_talk_state",
        "mute_other_programs",
      ]);

      await page.getByRole("button", { name: "Stop everything" }).click();
      await run(page);
      assert.equal(await talkButtonClass(page), "icon-control main-mic mic-ready");
      assert.deepEqual(await enabledControls(page), ["Talk", ...ALWAYS]);
      assert.equal(await status(page), "Stopped. Press Talk when you are ready.");
      assert.deepEqual(await boxes(page), []);
      assert.deepEqual((await commands(page)).slice(-3), ["stop_native_dictation", "set_talk_state", "unmute_other_programs"]);
    });
  });

  test("the level meter, the live words and the countdown follow the dictation; ＋ adds time", async () => {
    await withPage(talkPage({ showTextUnderBar: true }, {}), async (page) => {
      await startTalk(page, "recording");
      assert.equal(await countdown(page), "2.0s");
      await emit(page, "native-speech-level", 45);
      assert.deepEqual(
        await page.$$eval(".voice-wave span", (bars) => bars.map((bar) => bar.style.height)),
        ["10px", "14px", "23px", "30px", "23px", "14px", "10px"],
      );
      assert.equal(await page.locator(".voice-wave").getAttribute("aria-label"), "Microphone level 45");

      await emit(page, "native-speech", { text: "hello there", isFinal: false });
      assert.deepEqual(await boxes(page), [{ className: "live-text", text: "hello there" }]);
      await emit(page, "native-speech", { text: "Hello there.", isFinal: true });
      assert.deepEqual(await boxes(page), [{ className: "live-text", text: "Hello there." }]);
      // Words younger than 400 ms keep pushing the deadline; then the countdown runs down.
      await run(page, 400);
      const early = Number.parseFloat(/** @type {string} */ (await countdown(page)));
      assert.ok(early >= 1.9 && early <= 2.0, `countdown ${early}`);
      await run(page, 1000);
      const later = /** @type {string} */ (await countdown(page));
      assert.match(later, /^\d\.\ds$/);
      assert.ok(Math.abs(Number.parseFloat(later) - (early - 1)) < 0.15, `countdown ${later} after ${early}`);

      await page.getByRole("button", { name: "Add 5 seconds" }).click();
      await run(page);
      assert.equal(await countdown(page), `${(Number.parseFloat(later) + 5).toFixed(1)}s`);
      await run(page, 4000);
      assert.equal(await talkButtonClass(page), "icon-control main-mic mic-listening", "still counting down");
    });
  });

  test("words that cannot be typed are kept under the bar with Copy and Clear", async () => {
    await withPage(talkPage({}, { type_into_typing_target: "hold" }), async (page, context) => {
      await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: origin() });
      await startTalk(page, "recording");
      await emit(page, "native-speech", { text: "please keep   these words", isFinal: true });
      assert.deepEqual(await boxes(page), [], "no live box unless the setting is on");

      await page.getByRole("button", { name: "Insert now" }).click();
      await run(page, 300);
      assert.equal(await status(page), "Typing…");
      assert.equal(await talkButtonClass(page), "icon-control main-mic mic-not-ready");
      assert.deepEqual(await enabledControls(page), [...ALWAYS, "Stop everything"]);
      const typed = (await posted(page)).find(
        (message) => message.cmd === "type_into_typing_target",
      );
      assert.deepEqual(typed.args, { text: "Please keep these words ", pressEnter: false });

      await release(page, "type_into_typing_target", { error: CLOSED });
      const kept = page.locator(".kept-text");
      assert.equal(await kept.getAttribute("role"), "alert");
      // The note names the clipboard once the shell has answered the copy.
      await page.waitForFunction(() =>
        document.querySelector(".kept-text .kept-note")?.textContent?.endsWith("so Ctrl+V pastes them."),
      );
      assert.equal(
        await kept.locator(".kept-note").textContent(),
        'Your words could not be put into "Untitled - Notepad". The window you were typing in has closed. They are kept here, and on the clipboard, so Ctrl+V pastes them.',
      );
      const words = kept.locator(".kept-words");
      assert.equal(await words.textContent(), "Please keep these words");
      assert.equal(await words.getAttribute("title"), "Your words that could not be put into the window");
      assert.equal(await words.evaluate((node) => getComputedStyle(node).userSelect), "text");
      const clipboardWrite = (await posted(page)).find(
        (message) => message.op === "clipboardWriteText",
      );
      assert.deepEqual(clipboardWrite.args, { text: "Please keep these words" });
      assert.equal(await talkButtonClass(page), "icon-control main-mic mic-ready");
      assert.deepEqual(await enabledControls(page), ["Talk", ...ALWAYS]);

      await kept.getByRole("button", { name: "Copy" }).click();
      await page.waitForFunction(() => document.querySelector(".voice-floater")?.getAttribute("title")?.startsWith("Copied"));
      assert.equal(await status(page), "Copied. Paste your words where you want them.");
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "Please keep these words");

      // A later talk hides the box while it records and shows it again afterwards.
      await page.getByRole("button", { name: "Talk", exact: true }).click();
      await run(page);
      await release(page, "start_native_dictation");
      assert.deepEqual(await boxes(page), []);
      await page.getByRole("button", { name: "Stop everything" }).click();
      await run(page);
      assert.equal(await page.locator(".kept-words").textContent(), "Please keep these words");

      await page.getByRole("button", { name: "Clear the kept words" }).click();
      await run(page);
      assert.deepEqual(await boxes(page), []);
    });
  });

  test("the microphone note shows once no talk runs, and OK takes it away", async () => {
    await withPage(talkPage({}, {}), async (page) => {
      await startTalk(page, "recording");
      await emit(page, "native-speech-mic-missing", "The microphone Desk Mic is missing, so the default one is used.");
      assert.deepEqual(await boxes(page), [], "hidden while the talk runs");
      assert.equal(await status(page), "The microphone Desk Mic is missing, so the default one is used.");

      await page.getByRole("button", { name: "Stop everything" }).click();
      await run(page);
      const note = page.locator(".kept-text");
      assert.equal(await note.getAttribute("role"), "alert");
      assert.equal(await note.locator(".kept-note").textContent(), "The microphone Desk Mic is missing, so the default one is used.");
      await note.getByRole("button", { name: "OK" }).click();
      await run(page);
      assert.deepEqual(await boxes(page), []);
    });
  });

  test("the continuous switch stores the setting and retitles Insert now", async () => {
    await withPage(talkPage({}, {}), async (page) => {
      await release(page, "prepare_native_dictation");
      await page.getByRole("button", { name: "Continuous listening off, 1 shot" }).click();
      await run(page);
      const on = page.getByRole("button", { name: "Continuous listening on" });
      assert.equal(await on.textContent(), "∞");
      assert.equal(await on.getAttribute("class"), "icon-control continuous-control is-on");
      assert.equal(await page.locator(".send-control").getAttribute("title"), "Insert what I've said now (keeps listening)");
      assert.equal(
        await status(page),
        "Continuous listening ON — after each pause the words go in and I keep listening until ■.",
      );
      const stored = await page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "{}"), SETTINGS_KEY);
      assert.equal(stored.continuousListening, true);
    });
  });

  test("a start that fails returns the bar to ready with the engine's sentence", async () => {
    const answers = {
      start_native_dictation: { error: "The offline Windows speech engine took too long to respond." },
    };
    await withPage(talkPage({}, answers), async (page) => {
      await release(page, "prepare_native_dictation");
      await page.getByRole("button", { name: "Talk", exact: true }).click();
      await run(page);
      assert.equal(await talkButtonClass(page), "icon-control main-mic mic-ready");
      assert.equal(
        await status(page),
        "The offline Windows speech engine took too long to respond. The offline speech engine did not start, so nothing was recorded. Press Talk to try again.",
      );
    });
  });

  test("the stored talk hotkey is registered and its press and release drive the talk", async () => {
    const settings = { talkHotkey: "CommandOrControl+Shift+Space", readHotkey: "F8" };
    await withPage(talkPage(settings, { "shell:shortcutRegister": { value: null } }), async (page) => {
      await release(page, "prepare_native_dictation");
      const registered = (await posted(page))
        .filter((message) => message.t === "shell" && message.op.startsWith("shortcut"))
        .map((message) => [message.op, message.args]);
      assert.deepEqual(registered, [
        ["shortcutUnregisterAll", {}],
        ["shortcutUnregisterAll", {}],
        ["shortcutRegister", { shortcut: "CommandOrControl+Shift+Space" }],
        ["shortcutRegister", { shortcut: "F8" }],
      ]);
      await emit(page, "shortcut", { shortcut: "CommandOrControl+Shift+Space", state: "Pressed" });
      await release(page, "start_native_dictation");
      assert.equal(await talkButtonClass(page), "icon-control main-mic mic-listening");
      await emit(page, "shortcut", { shortcut: "CommandOrControl+Shift+Space", state: "Released" });
      assert.equal(await status(page), "Listening. Talk now, I type it when you pause.");
      const lines = (await posted(page))
        .filter((message) => message.cmd === "press_log")
        .map((message) => message.args.text.slice("09:00:00.000 ".length));
      assert.deepEqual(lines.slice(0, 2), ["hotkey down, state idle", "press starts the mic, state idle"]);
    });
  });

  test("a hotkey that another program holds is named in the status", async () => {
    const answers = {
      "shell:shortcutRegister": { error: 'The shortcut "F8" is already in use by another program.' },
    };
    await withPage(talkPage({ readHotkey: "F8" }, answers), async (page) => {
      await release(page, "prepare_native_dictation");
      for (let turn = 0; turn < 20 && !(await status(page))?.startsWith("Hotkey"); turn++) await run(page, 10);
      assert.equal(await status(page), "Hotkey already in use by another app: F8. Pick another in Settings.");
    });
  });

  test("in a plain browser Talk stays disabled and says why", async () => {
    await withPage({ label: null }, async (page) => {
      await page.waitForFunction(() =>
        document.querySelector(".voice-floater")?.getAttribute("title")?.startsWith("Dictation"),
      );
      assert.equal(await status(page), "Dictation needs the installed Windows application.");
      assert.equal(await page.getByRole("button", { name: "Talk", exact: true }).isDisabled(), true);
    });
  });
});
