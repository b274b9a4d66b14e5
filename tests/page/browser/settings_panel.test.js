// The settings panel under the bar in headless Chromium, through the scripted fake channel:
// its rows, what each field stores, the microphone and voice rows, the hotkey fields, the manual
// update check, and changes that build on the settings as they stand.

import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { pageTests, posted } from "../support/browser.js";

const { withPage } = pageTests();

const SETTINGS_KEY = "vessimoran-voice-settings-v2:Primary Reader";
const SAVED_MIC = "Microphone (USB Audio Device)";
const LISTED_MIC = "Microphone (2- USB Audio Device)";

/** @typedef {import("../support/browser.js").ScriptedAnswer} ScriptedAnswer */

/**
 * @param {Record<string, unknown>} settings
 * @param {Record<string, ScriptedAnswer>} [answers]
 * @param {Record<string, string>} [storage]
 * @returns {Parameters<typeof withPage>[0]}
 */
const barPage = (settings, answers = {}, storage = {}) => ({
  label: "main",
  storage: { [SETTINGS_KEY]: JSON.stringify(settings), ...storage },
  answers: {
    prepare_native_dictation: "hold",
    microphone_choice: { value: SAVED_MIC },
    list_microphones: { value: ["Headset", LISTED_MIC] },
    installed_piper_voices: { error: "Unknown command: installed_piper_voices" },
    ...answers,
  },
});

/** @param {import("playwright-core").Page} page */
async function openPanel(page) {
  await page.getByRole("button", { name: "Settings", exact: true }).click();
  await page.waitForSelector(".settings-panel");
}

/** @param {import("playwright-core").Page} page */
function stored(page) {
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "{}"), SETTINGS_KEY);
}

/**
 * The number field or slider of a row, found by the row's text.
 * @param {import("playwright-core").Page} page
 * @param {string} text
 */
function field(page, text) {
  return page.locator(".setting-row", { hasText: text }).locator("input");
}

/**
 * @param {import("playwright-core").Page} page
 * @param {string} cmd
 */
async function invokedArgs(page, cmd) {
  return (await posted(page)).filter((message) => message.cmd === cmd).map((message) => message.args);
}

/** @param {import("playwright-core").Page} page */
function micOptions(page) {
  return page.$$eval(".microphone-pick option", (nodes) =>
    nodes.map((node) => [/** @type {HTMLOptionElement} */ (node).value, node.textContent, /** @type {HTMLOptionElement} */ (node).selected]),
  );
}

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

describe("the settings panel", () => {
  test("opens with ⚙ and closes with Done, its rows in order", async () => {
    await withPage(barPage({}), async (page) => {
      await openPanel(page);
      const texts = await page.$$eval(".settings-panel > *", (nodes) => nodes.map((node) => node.textContent));
      assert.deepEqual(texts.slice(1), [
        "Microphone — used from the next TalkAutomaticHeadsetMicrophone (2- USB Audio Device)",
        "Voice — offline PiperCori (British)",
        "Pause before inserting a chunkseconds",
        "Auto-stop after silence — 0 = never; dictation stays on until you Stopseconds",
        "Reading speed1.0×",
        "Paragraph pause — silence between paragraphs when readingms",
        "Always on top — stay above every window, incl. games",
        "Global hotkeys — work from any app",
        "Talk hotkey — start/stop dictation anywhereNot set",
        "Talk key behaviourHold to talk (push-to-talk)Press to start / press to stop",
        "Read-aloud hotkey — reads the highlighted textNot set",
        "Tip: a function key (F8) or a combo (Ctrl+Shift+Space) avoids clashing with normal typing.",
        "Continuous listening - same as the ∞/1 button on the bar",
        "Show words under the bar - live words / text being read; makes the bar taller while shown",
        "Press Enter after typing — sends the message in chat apps",
        "Read new Claude replies aloud — Claude desktop app incl. Dispatch; only new replies, while the bar is idle",
        "Listen again after reading a reply — keep off if you use speakers",
        "Updates",
        "Check for updates automatically — asks vessimoran.com for the latest version number at start; nothing else is sent",
        "Check For Updates",
        "Done",
      ]);
      const status = page.locator(".settings-status");
      assert.equal(await status.textContent(), await status.getAttribute("title"));
      assert.notEqual(await status.textContent(), "");
      assert.deepEqual(
        await page.$$eval(".settings-panel input[type=checkbox]", (nodes) => nodes.map((node) => /** @type {HTMLInputElement} */ (node).checked)),
        [true, false, false, false, false, false, true],
      );
      assert.equal(await page.getAttribute(".icon-control[aria-label=Settings]", "class"), "icon-control is-open");
      // The panel takes the bar's width and adds nothing to it.
      const widths = await page.evaluate(() =>
        [".voice-floater", ".settings-panel"].map((selector) => document.querySelector(selector)?.getBoundingClientRect().width),
      );
      assert.equal(widths[1], widths[0]);
      await page.getByRole("button", { name: "Done" }).click();
      assert.equal(await page.$(".settings-panel"), null);
      await openPanel(page);
      await page.getByRole("button", { name: "Settings", exact: true }).click();
      assert.equal(await page.$(".settings-panel"), null);
    });
  });

  test("every check box is 16 × 16 px, also beside a label that wraps", async () => {
    await withPage(barPage({}), async (page) => {
      await openPanel(page);
      const boxes = await page.$$eval(".settings-panel input[type=checkbox]", (nodes) =>
        nodes.map((node) => {
          const row = /** @type {HTMLElement} */ (node.parentElement);
          const box = node.getBoundingClientRect();
          // A label wraps when its row is taller than one line of its text.
          const lineHeight = parseFloat(getComputedStyle(row).lineHeight);
          return { size: `${box.width} × ${box.height}`, wraps: row.getBoundingClientRect().height > 1.5 * lineHeight };
        }),
      );
      assert.ok(boxes.filter((box) => box.wraps).length >= 3, JSON.stringify(boxes));
      assert.deepEqual(
        boxes.map((box) => box.size),
        boxes.map(() => "16 × 16"),
      );
    });
  });

  test("each field stores its value held to its range, and then shows what it stored", async () => {
    await withPage(barPage({}), async (page) => {
      await openPanel(page);
      /** @type {[string, string, string, number][]} */
      const cases = [
        ["Pause before inserting a chunk", "silenceSeconds", "0.4", 1],
        ["Pause before inserting a chunk", "silenceSeconds", "", 2],
        ["Pause before inserting a chunk", "silenceSeconds", "12", 10],
        ["Paragraph pause", "paragraphPauseMs", "", 0],
        ["Paragraph pause", "paragraphPauseMs", "2049.6", 2000],
        ["Paragraph pause", "paragraphPauseMs", "350.4", 350],
        ["Auto-stop after silence", "autoStopSeconds", "500", 500],
      ];
      for (const [row, key, typed, value] of cases) {
        const input = field(page, row);
        await input.fill(typed);
        await input.press("Tab");
        assert.equal((await stored(page))[key], value, `${row} ${typed}`);
        assert.equal(await input.inputValue(), String(value), `${row} ${typed} shown`);
      }
    });
  });

  test("the pause field stores when its value is committed, not at each key press", async () => {
    await withPage(barPage({ silenceSeconds: 3 }), async (page) => {
      await openPanel(page);
      const input = field(page, "Pause before inserting a chunk");
      await input.selectText();
      await page.keyboard.type("0.4");
      assert.equal((await stored(page)).silenceSeconds, 3);
      assert.equal(await input.inputValue(), "0.4");
      await page.keyboard.press("Enter");
      await input.blur();
      assert.equal((await stored(page)).silenceSeconds, 1);
      assert.equal(await input.inputValue(), "1");
    });
  });

  test("the reading speed slider stores a number", async () => {
    await withPage(barPage({}), async (page) => {
      await openPanel(page);
      await field(page, "Reading speed").fill("1.3");
      const settings = await stored(page);
      assert.equal(settings.speechRate, 1.3);
      assert.equal(typeof settings.speechRate, "number");
      assert.equal(await page.locator(".setting-row", { hasText: "Reading speed" }).textContent(), "Reading speed1.3×");
    });
  });

  test("a change builds on the settings as they stand, so a change made elsewhere is kept", async () => {
    await withPage(barPage({ talkHotkey: "F8" }), async (page) => {
      await openPanel(page);
      // The bar's ∞/1 button changes a setting while the panel is open; the panel shows it.
      await page.locator(".continuous-control").click();
      const continuous = page.locator(".setting-row", { hasText: "Continuous listening" }).locator("input");
      assert.equal(await continuous.isChecked(), true);
      await page.getByText("Press Enter after typing").click();
      const settings = await stored(page);
      assert.equal(settings.pressEnterAfterTyping, true);
      assert.equal(settings.continuousListening, true);
      assert.equal(settings.talkHotkey, "F8");
      // The update window's Skip arrives while the panel is open.
      await page.evaluate(() => /** @type {any} */ (window).__bridge.emit("update-skip", "1.5.0"));
      await page.getByText("Always on top").click();
      assert.deepEqual(
        (({ skippedUpdateVersion, alwaysOnTop, continuousListening }) => ({ skippedUpdateVersion, alwaysOnTop, continuousListening }))(await stored(page)),
        { skippedUpdateVersion: "1.5.0", alwaysOnTop: false, continuousListening: true },
      );
    });
  });

  test("switches and the talk key behaviour store at once", async () => {
    await withPage(barPage({}), async (page) => {
      await openPanel(page);
      for (const text of ["Show words under the bar", "Read new Claude replies aloud", "Listen again after reading", "Check for updates automatically"]) {
        await page.getByText(text).click();
      }
      await page.locator(".setting-row", { hasText: "Talk key behaviour" }).locator("select").selectOption("toggle");
      const settings = await stored(page);
      assert.deepEqual(
        [settings.showTextUnderBar, settings.readClaudeReplies, settings.listenAfterReading, settings.checkUpdatesAutomatically, settings.talkHotkeyMode],
        [true, true, true, false, "toggle"],
      );
    });
  });
});

describe("the microphone row", () => {
  test("shows the saved choice as the numbered device it matches", async () => {
    await withPage(barPage({}), async (page) => {
      await openPanel(page);
      await page.waitForFunction(() => document.querySelectorAll(".microphone-pick option").length === 3);
      assert.deepEqual(await micOptions(page), [
        ["", "Automatic", false],
        ["Headset", "Headset", false],
        [SAVED_MIC, LISTED_MIC, true],
      ]);
    });
  });

  test("lists an absent saved device last and offers no empty name", async () => {
    await withPage(barPage({}, { list_microphones: { value: ["", "Headset"] }, microphone_choice: { value: "Studio" } }), async (page) => {
      await openPanel(page);
      await page.waitForFunction(() => document.querySelectorAll(".microphone-pick option").length === 3);
      assert.deepEqual(await micOptions(page), [
        ["", "Automatic", false],
        ["Headset", "Headset", false],
        ["Studio", "Studio (not plugged in)", true],
      ]);
    });
  });

  test("a choice is sent; a refused one shows the previous choice and the failure", async () => {
    const refusal = "That microphone could not be saved.";
    await withPage(barPage({}, { set_microphone_choice: "hold" }), async (page) => {
      await openPanel(page);
      await page.waitForFunction(() => document.querySelectorAll(".microphone-pick option").length === 3);
      const pick = page.locator(".microphone-pick");
      await pick.selectOption("Headset");
      await page.evaluate(([reply]) => /** @type {any} */ (window).__bridge.release("set_microphone_choice", reply), /** @type {const} */ ([{ value: null }]));
      await pick.selectOption("");
      await page.evaluate(([reply]) => /** @type {any} */ (window).__bridge.release("set_microphone_choice", reply), /** @type {const} */ ([{ error: refusal }]));
      await page.waitForSelector(".settings-hint[role=alert]");
      assert.deepEqual(await invokedArgs(page, "set_microphone_choice"), [{ name: "Headset" }, { name: "" }]);
      assert.equal(await pick.inputValue(), "Headset");
      assert.equal(await page.textContent(".settings-hint[role=alert]"), refusal);
      await pick.selectOption("Headset");
      assert.equal(await page.$(".settings-hint[role=alert]"), null, "a new choice clears the failure");
    });
  });

  test("a failed device list shows its text; the lists are asked again at each opening", async () => {
    const failure = "The list of microphones could not be read.";
    await withPage(barPage({}, { list_microphones: { error: failure } }), async (page) => {
      await openPanel(page);
      await page.waitForSelector(".settings-hint[role=alert]");
      assert.equal(await page.textContent(".settings-hint[role=alert]"), failure);
      await page.getByRole("button", { name: "Done" }).click();
      await openPanel(page);
      await page.waitForSelector(".settings-hint[role=alert]");
      assert.equal((await invokedArgs(page, "list_microphones")).length, 2);
      assert.equal((await invokedArgs(page, "microphone_choice")).length, 2);
    });
  });

  test("answers that arrive after the panel closed do not reach the next opening", async () => {
    await withPage(barPage({}, { list_microphones: "hold", microphone_choice: "hold" }), async (page) => {
      await openPanel(page);
      await page.getByRole("button", { name: "Done" }).click();
      await page.evaluate(() => {
        const bridge = /** @type {any} */ (window).__bridge;
        bridge.release("microphone_choice", { value: "Microphone (USB Audio Device)" });
        bridge.release("list_microphones", { error: "Late failure." });
      });
      await page.getByRole("button", { name: "Settings", exact: true }).click();
      await page.waitForSelector(".settings-panel");
      // The new panel shows only what it asked for itself, which is still held.
      assert.deepEqual(await micOptions(page), [["", "Automatic", true]]);
      assert.equal(await page.$(".settings-hint[role=alert]"), null);
    });
  });
});

describe("the voice row", () => {
  test("keeps the current voice alone when the installed voices are refused", async () => {
    await withPage(barPage({}, {}, { "vmg-voice-model": "my-voice.onnx" }), async (page) => {
      await openPanel(page);
      await sentCommand(page, "installed_piper_voices");
      assert.deepEqual(await page.$$eval(".voice-pick option", (nodes) => nodes.map((node) => node.textContent)), ["my-voice"]);
    });
  });

  test("a voice chosen from an answered list is stored", async () => {
    const voices = ["en_GB-cori-high.onnx", "en_US-ryan-high.onnx"];
    await withPage(barPage({}, { installed_piper_voices: { value: voices } }), async (page) => {
      await openPanel(page);
      await page.waitForFunction(() => document.querySelectorAll(".voice-pick option").length === 2);
      await page.locator(".voice-pick").selectOption("en_US-ryan-high.onnx");
      assert.equal(await page.evaluate(() => localStorage.getItem("vmg-voice-model")), "en_US-ryan-high.onnx");
      assert.equal(await page.locator(".voice-pick option:checked").textContent(), "Ryan (American)");
    });
  });
});

describe("the hotkey fields", () => {
  test("capture a combination, go on past a lone modifier, and leave the value on Escape", async () => {
    await withPage(barPage({ readHotkey: "F9" }), async (page) => {
      await openPanel(page);
      const talk = page.locator(".setting-row", { hasText: "Talk hotkey" }).locator(".hotkey-set");
      await talk.click();
      assert.equal(await talk.textContent(), "Press a key…");
      await page.keyboard.press("Shift");
      assert.equal(await talk.textContent(), "Press a key…");
      await page.keyboard.press("Control+Shift+Space");
      assert.equal(await talk.textContent(), "CommandOrControl+Shift+Space");
      assert.equal((await stored(page)).talkHotkey, "CommandOrControl+Shift+Space");
      // The talk keys take the new hotkey at once.
      await page.waitForFunction(() =>
        /** @type {any[]} */ (/** @type {any} */ (window).__posted).some(
          (message) => message.op === "shortcutRegister" && message.args.shortcut === "CommandOrControl+Shift+Space",
        ),
      );

      const read = page.locator(".setting-row", { hasText: "Read-aloud hotkey" });
      await read.locator(".hotkey-set").click();
      assert.equal(await read.locator(".hotkey-clear").count(), 0, "no clear button while capturing");
      await page.keyboard.press("Escape");
      assert.equal(await read.locator(".hotkey-set").textContent(), "F9");
      assert.equal((await stored(page)).readHotkey, "F9");
      await read.locator(".hotkey-clear").click();
      assert.equal(await read.locator(".hotkey-set").textContent(), "Not set");
      assert.equal((await stored(page)).readHotkey, "");
    });
  });

  test("one field captures at a time, and closing the panel ends a capture", async () => {
    await withPage(barPage({ talkHotkey: "F8", readHotkey: "F9" }), async (page) => {
      await openPanel(page);
      const talk = page.locator(".setting-row", { hasText: "Talk hotkey" }).locator(".hotkey-set");
      const read = page.locator(".setting-row", { hasText: "Read-aloud hotkey" }).locator(".hotkey-set");
      await talk.click();
      await read.click();
      assert.equal(await talk.textContent(), "F8");
      assert.equal(await read.textContent(), "Press a key…");
      await page.keyboard.press("F10");
      assert.deepEqual([(await stored(page)).talkHotkey, (await stored(page)).readHotkey], ["F8", "F10"]);

      await talk.click();
      await page.getByRole("button", { name: "Done" }).click();
      await page.evaluate(() => {
        /** @type {any} */ (window).__seen = [];
        document.addEventListener("keydown", (event) => /** @type {any} */ (window).__seen.push(event.code));
      });
      await page.keyboard.press("KeyA");
      assert.deepEqual(await page.evaluate(() => /** @type {any} */ (window).__seen), ["KeyA"]);
      assert.equal((await stored(page)).talkHotkey, "F8");
    });
  });

  test("a press while capturing reaches no other handler of the page", async () => {
    await withPage(barPage({}), async (page) => {
      await openPanel(page);
      await page.evaluate(() => {
        /** @type {any} */ (window).__seen = [];
        document.addEventListener("keydown", (event) => /** @type {any} */ (window).__seen.push(event.code));
      });
      await page.locator(".setting-row", { hasText: "Talk hotkey" }).locator(".hotkey-set").click();
      await page.keyboard.press("F8");
      await page.keyboard.press("KeyA");
      assert.deepEqual(await page.evaluate(() => /** @type {any} */ (window).__seen), ["KeyA"]);
      assert.equal((await stored(page)).talkHotkey, "F8");
    });
  });
});

describe("the manual update check", () => {
  test("reads Checking… while it runs, then the result, and opens the prompt for a new version", async () => {
    // Without the check at start, which would be held first once the page has been open 3 s.
    const settings = { checkUpdatesAutomatically: false };
    await withPage(barPage(settings, { update_check: "hold" }), async (page) => {
      await openPanel(page);
      const button = page.locator(".update-check");
      await button.click();
      assert.equal(await button.textContent(), "Checking…");
      assert.equal(await button.isDisabled(), true);
      await page.evaluate(() => /** @type {any} */ (window).__bridge.release("update_check", { value: { kind: "uptodate", current: "1.4.0", version: "1.4.0", notes: null } }));
      await page.waitForSelector("text=You're up to date (v1.4.0)");
      assert.equal(await button.textContent(), "Check For Updates");
      assert.equal(await button.isDisabled(), false);

      await button.click();
      await page.evaluate(() => /** @type {any} */ (window).__bridge.release("update_check", { value: { kind: "available", current: "1.4.0", version: "1.5.0", notes: "New." } }));
      await page.waitForSelector("text=Update available: Quillomead 1.5.0");
      assert.deepEqual(await invokedArgs(page, "update_check"), [{ manual: true }, { manual: true }]);
      assert.equal((await invokedArgs(page, "update_show_prompt")).length, 1);
    });
  });

  test("outside the app it answers that it couldn't check", async () => {
    await withPage({}, async (page) => {
      await openPanel(page);
      await page.locator(".update-check").click();
      assert.equal(await page.textContent(".update-result"), "Couldn't check — are you online?");
    });
  });
});
