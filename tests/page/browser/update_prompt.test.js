// The update window's prompt and the bar's side of updating in headless Chromium, through the
// scripted fake channel: install with its progress and failure, later, skip, a refresh, the
// window fitted to the prompt, and the bar's start-up check and "update-skip" listener.

import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { pageTests, posted } from "../support/browser.js";

const { withPage } = pageTests();

const SETTINGS_KEY = "vessimoran-voice-settings-v2:Primary Reader";
const OFFLINE = "Couldn't download the update — are you online?";
const pending = (/** @type {string} */ version, notes = "Faster start.\nFewer clicks.") => ({
  kind: "available",
  current: "1.4.0",
  version,
  notes,
});

/** @typedef {import("../support/browser.js").ScriptedAnswer} ScriptedAnswer */

/**
 * @param {Record<string, ScriptedAnswer>} answers
 * @returns {Parameters<typeof withPage>[0]}
 */
const promptPage = (answers) => ({
  label: "update",
  answers: { "shell:scaleFactor": { value: 2 }, ...answers },
});

/** @param {import("playwright-core").Page} page */
async function prompt(page) {
  return page.$eval(".update-prompt", (node) => ({
    parts: [...node.children].map((child) => `${child.className}: ${child.textContent}`),
    disabled: [...node.querySelectorAll("button")].map((button) => button.disabled),
  }));
}

/**
 * The invoked commands with their arguments, in order.
 * @param {import("playwright-core").Page} page
 */
async function invoked(page) {
  return (await posted(page))
    .filter((message) => message.t === "invoke")
    .map((message) => ({ cmd: message.cmd, args: message.args }));
}

/**
 * @param {import("playwright-core").Page} page
 * @param {string} event
 * @param {unknown} payload
 */
function emit(page, event, payload) {
  return page.evaluate(([name, value]) => /** @type {any} */ (window).__bridge.emit(name, value), /** @type {const} */ ([event, payload]));
}

/**
 * @param {import("playwright-core").Page} page
 * @param {string} key
 * @param {{value: unknown} | {error: string}} answer
 */
async function release(page, key, answer) {
  await page.waitForFunction((name) => /** @type {any} */ (window).__bridge.held().includes(name), key);
  await page.evaluate(([name, reply]) => /** @type {any} */ (window).__bridge.release(name, reply), /** @type {const} */ ([key, answer]));
}

const BUTTONS = "update-actions: InstallLaterSkip This Version";

/**
 * Waits until the page has sent the command.
 * @param {import("playwright-core").Page} page
 * @param {string} cmd
 */
function sentCommand(page, cmd) {
  return page.waitForFunction(
    (name) => /** @type {any[]} */ (/** @type {any} */ (window).__posted).some((message) => message.cmd === name),
    cmd,
  );
}

describe("the update prompt", () => {
  test("shows the pending version with its notes on the window's own background", async () => {
    await withPage(promptPage({ update_pending: { value: pending("1.5.0") } }), async (page) => {
      await page.waitForSelector(".update-notes");
      assert.deepEqual(await prompt(page), {
        parts: [
          "update-title: Update available: Quillomead 1.5.0",
          "update-notes: Faster start.\nFewer clicks.",
          BUTTONS,
        ],
        disabled: [false, false, false],
      });
      assert.deepEqual(
        await page.$$eval("[data-upd]", (nodes) => nodes.map((node) => [node.getAttribute("data-upd"), node.className])),
        [["Install", "update-button primary"], ["Later", "update-button"], ["Skip This Version", "update-button"]],
      );
      const body = await page.evaluate(() => [getComputedStyle(document.body).backgroundColor, getComputedStyle(document.body).margin]);
      assert.deepEqual(body, ["rgb(32, 35, 41)", "0px"]);
    });
  });

  test("without a pending update it shows the plain title and no notes", async () => {
    await withPage(promptPage({ update_pending: { error: "Broken." } }), async (page) => {
      await sentCommand(page, "update_pending");
      assert.deepEqual((await prompt(page)).parts, ["update-title: Quillomead update", BUTTONS]);
    });
  });

  test("fits the window to the prompt in logical pixels", async () => {
    await withPage(promptPage({ update_pending: { value: pending("1.5.0", "") }, "shell:scaleFactor": { value: 1 } }), async (page) => {
      await page.waitForFunction(
        () => /** @type {any[]} */ (/** @type {any} */ (window).__posted).filter((message) => message.op === "setSize").length >= 2,
      );
      const box = await page.$eval(".update-prompt", (node) => node.getBoundingClientRect().toJSON());
      const sizes = (await posted(page)).filter((message) => message.op === "setSize").map((message) => message.args);
      // The page's pixel ratio is 2 and the window's scale factor 1: twice the prompt's size.
      assert.deepEqual(sizes.at(-1), { width: Math.ceil(box.width * 2), height: Math.ceil(box.height * 2), logical: true });
      assert.equal(box.width, 380);
    });
  });

  test("Install shows the progress, and a failure its text with the buttons working again", async () => {
    await withPage(promptPage({ update_pending: { value: pending("1.5.0", "") }, update_install: "hold" }), async (page) => {
      await page.waitForSelector("text=Update available: Quillomead 1.5.0");
      await page.getByRole("button", { name: "Install" }).click();
      assert.deepEqual(await prompt(page), {
        parts: ["update-title: Update available: Quillomead 1.5.0", "update-message: Downloading the update…", BUTTONS],
        disabled: [true, true, true],
      });
      await emit(page, "update-progress", "Downloading the update… 35%");
      assert.equal(await page.textContent("[data-upd-message]"), "Downloading the update… 35%");
      await release(page, "update_install", { error: OFFLINE });
      await page.waitForFunction(() => !document.querySelector("[data-upd]")?.hasAttribute("disabled"));
      assert.deepEqual(await prompt(page), {
        parts: ["update-title: Update available: Quillomead 1.5.0", `update-message: ${OFFLINE}`, BUTTONS],
        disabled: [false, false, false],
      });
      assert.deepEqual((await invoked(page)).map((call) => call.cmd), ["update_pending", "update_install"]);
    });
  });

  test("a successful install keeps the buttons disabled", async () => {
    await withPage(promptPage({ update_pending: { value: pending("1.5.0") } }), async (page) => {
      await page.waitForSelector(".update-notes");
      await page.getByRole("button", { name: "Install" }).click();
      await emit(page, "update-progress", "Installing — Quillomead will close and reopen by itself.");
      const shown = await prompt(page);
      assert.deepEqual(shown.disabled, [true, true, true]);
      assert.equal(shown.parts[2], "update-message: Installing — Quillomead will close and reopen by itself.");
    });
  });

  test("Later and Skip This Version ask the native side, a failure shows nothing", async () => {
    await withPage(promptPage({ update_pending: { value: pending("1.5.0") }, update_later: { error: "No." } }), async (page) => {
      await page.waitForSelector(".update-notes");
      await page.getByRole("button", { name: "Later" }).click();
      await page.getByRole("button", { name: "Skip This Version" }).click();
      await sentCommand(page, "update_skip");
      assert.deepEqual((await invoked(page)).slice(1), [
        { cmd: "update_later", args: {} },
        { cmd: "update_skip", args: { version: "1.5.0" } },
      ]);
      assert.equal(await page.$(".update-message"), null);
    });
  });

  test("Skip This Version without a pending update sends the empty version", async () => {
    await withPage(promptPage({}), async (page) => {
      await sentCommand(page, "update_pending");
      await page.getByRole("button", { name: "Skip This Version" }).click();
      await sentCommand(page, "update_skip");
      assert.deepEqual((await invoked(page)).at(-1), { cmd: "update_skip", args: { version: "" } });
    });
  });

  test("update-refresh reads the pending update again and shows the newer version", async () => {
    await withPage(promptPage({ update_pending: { value: pending("1.5.0") } }), async (page) => {
      await page.waitForSelector("text=Update available: Quillomead 1.5.0");
      await page.evaluate(() => {
        /** @type {any} */ (window).__answers.update_pending = { value: { kind: "available", current: "1.4.0", version: "1.6.0", notes: null } };
      });
      await emit(page, "update-refresh", null);
      await page.waitForSelector("text=Update available: Quillomead 1.6.0");
      assert.deepEqual((await prompt(page)).parts, ["update-title: Update available: Quillomead 1.6.0", BUTTONS]);
    });
  });
});

describe("the bar's side of updating", () => {
  /**
   * @param {Record<string, unknown>} settings
   * @param {Record<string, ScriptedAnswer>} answers
   * @returns {Parameters<typeof withPage>[0]}
   */
  const barPage = (settings, answers) => ({
    label: "main",
    pausedClock: true,
    storage: { [SETTINGS_KEY]: JSON.stringify(settings) },
    answers: { prepare_native_dictation: "hold", ...answers },
  });

  /** @param {import("playwright-core").Page} page */
  const updateCalls = async (page) =>
    (await invoked(page)).filter((call) => call.cmd.startsWith("update_"));

  test("3000 ms after opening the bar checks once and opens the prompt", async () => {
    await withPage(barPage({ skippedUpdateVersion: "1.4.9" }, { update_check: { value: pending("1.5.0") } }), async (page) => {
      await page.clock.runFor(2999);
      assert.deepEqual(await updateCalls(page), []);
      await page.clock.runFor(1);
      await sentCommand(page, "update_show_prompt");
      assert.deepEqual(await updateCalls(page), [
        { cmd: "update_check", args: { manual: false } },
        { cmd: "update_show_prompt", args: {} },
      ]);
    });
  });

  test("update-skip stores the skipped version, and the next check opens nothing for it", async () => {
    await withPage(barPage({ continuousListening: true }, { update_check: { value: pending("1.5.0") } }), async (page) => {
      await emit(page, "update-skip", "1.5.0");
      const stored = await page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "{}"), SETTINGS_KEY);
      assert.equal(stored.skippedUpdateVersion, "1.5.0");
      assert.equal(stored.continuousListening, false, "the one-shot reset of the first load stays");
      await page.clock.runFor(3000);
      await sentCommand(page, "update_check");
      // Let the answer arrive and any prompt request follow it.
      await page.evaluate(() => new Promise((resolve) => queueMicrotask(() => resolve(undefined))));
      await page.clock.runFor(10);
      assert.deepEqual((await updateCalls(page)).map((call) => call.cmd), ["update_check"]);
    });
  });
});
