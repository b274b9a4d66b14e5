// The page in headless Chromium: content by window label, the bar's cells, controls and look,
// the window operations its buttons send, fonts, and the content-security policy.

import assert from "node:assert/strict";
import { mkdir, readFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";

import { barCells, pageTests, posted } from "../support/browser.js";
import { PROJECT_DIR } from "../support/page_server.js";

const ARTIFACTS = path.join(PROJECT_DIR, "test-artifacts");

const { origin, withPage } = pageTests();

const cells = barCells;

describe("content by window", () => {
  test("in a plain browser the page shows the talk bar and marks the companion active", async () => {
    await withPage({ label: null }, async (page) => {
      assert.equal(await page.title(), "Vessimoran Voice Companion");
      assert.equal(await page.locator(".update-prompt").count(), 0);
      assert.equal(await page.locator("main.voice-floater.companion").count(), 1);
      assert.equal(await page.evaluate(() => localStorage.getItem("dim-fern-companion-active")), "true");
      assert.equal(
        await page.evaluate(() => localStorage.getItem("quillomead-one-shot-reset-1.2.3")),
        "done",
      );
    });
  });

  test('the window "main" shows the talk bar', async () => {
    await withPage({ label: "main" }, async (page) => {
      assert.equal(await page.locator(".voice-floater").count(), 1);
      assert.equal(await page.locator(".update-prompt").count(), 0);
      assert.equal(await page.evaluate(() => localStorage.getItem("dim-fern-companion-active")), "true");
    });
  });

  test('the window "update" shows the update prompt and no bar', async () => {
    await withPage({ label: "update" }, async (page) => {
      assert.equal(await page.locator(".update-prompt").count(), 1);
      assert.equal(await page.locator(".voice-shell").count(), 0);
      assert.equal(await page.evaluate(() => localStorage.getItem("dim-fern-companion-active")), null);
      // Only the prompt's own requests: the pending update and the fitting of its window.
      const sent = new Set((await posted(page)).map((message) => message.cmd ?? `shell:${message.op}`));
      assert.ok(sent.has("update_pending"));
      assert.deepEqual([...sent].filter((name) => !["update_pending", "shell:scaleFactor", "shell:setSize"].includes(name)), []);
    });
  });
});

describe("the bar", () => {
  test("has twelve cells in order, the close button before stop, and a hidden heading", async () => {
    await withPage({ label: "main" }, async (page) => {
      const shown = await cells(page);
      assert.equal(shown.length, 12);
      assert.deepEqual(
        shown.map((cell) => cell.label),
        [
          "Talk",
          "Shrink down",
          "Add 5 seconds",
          "Voice waveform",
          null,
          "Insert now",
          "Read",
          "Continuous listening off, 1 shot",
          "Read the highlighted selection aloud",
          "Settings",
          "Close",
          "Stop everything",
        ],
      );
      assert.deepEqual(
        shown.map((cell) => cell.text),
        ["", "－", "＋", "", "2.0s", "➤", "▶", "1", "🔊", "⚙", "✕", "■"],
      );
      const heading = await page.$eval(".voice-floater > .sr-only", (node) => ({
        tag: node.tagName,
        text: node.textContent,
        position: getComputedStyle(node).position,
        first: node === node.parentElement?.firstElementChild,
      }));
      assert.deepEqual(heading, { tag: "H1", text: "Quillomead", position: "absolute", first: true });
      const columns = await page.$eval(".voice-floater", (node) => getComputedStyle(node).gridTemplateColumns);
      assert.equal(columns, "34px 26px 26px 40px 50px 26px 26px 26px 26px 26px 34px 34px");
    });
  });

  test("while the engine starts: Talk is amber and disabled, stop is disabled, status as tooltips", async () => {
    await withPage({ label: "main", answers: { prepare_native_dictation: "hold" } }, async (page) => {
      const talk = page.getByRole("button", { name: "Talk", exact: true });
      assert.equal(await talk.isDisabled(), true);
      assert.equal(await talk.getAttribute("class"), "icon-control main-mic mic-not-ready");
      assert.equal(await talk.getAttribute("title"), "Starting the speech engine…");
      assert.equal(await page.locator(".voice-floater").getAttribute("title"), "Starting the speech engine…");
      assert.equal(await page.getByRole("button", { name: "Stop everything" }).isDisabled(), true);
      const enabled = (await cells(page)).filter((cell) => cell.disabled === false).map((cell) => cell.label);
      assert.deepEqual(enabled, [
        "Shrink down",
        "Continuous listening off, 1 shot",
        "Read the highlighted selection aloud",
        "Settings",
        "Close",
      ]);
      const tooltips = Object.fromEntries((await cells(page)).map((cell) => [cell.label, cell.title]));
      assert.equal(
        tooltips["Shrink down"],
        "Shrink Quillomead down to the taskbar. Click its taskbar icon to bring it back; talking brings it back too.",
      );
      assert.equal(tooltips["Close"], "Close Quillomead");
      assert.equal(
        tooltips["Continuous listening off, 1 shot"],
        "Continuous listening: OFF (one-shot) — talk once, your words go in, then I stop listening. Click to switch on.",
      );
    });
  });

  test("shrink minimizes and close closes the window; settings toggles its button", async () => {
    await withPage({ label: "main" }, async (page) => {
      await page.getByRole("button", { name: "Shrink down" }).click();
      await page.getByRole("button", { name: "Close" }).click();
      const settings = page.getByRole("button", { name: "Settings" });
      await settings.click();
      assert.equal(await settings.getAttribute("class"), "icon-control is-open");
      assert.equal(
        await settings.evaluate((node) => getComputedStyle(node).borderTopColor),
        "rgb(0, 239, 177)",
      );
      await settings.click();
      assert.equal(await settings.getAttribute("class"), "icon-control");
      await page.getByRole("button", { name: "Read the highlighted selection aloud" }).click();
      // The window's placement and fitting run beside the buttons (tested in placement.test.js).
      const placementOps = new Set([
        "unmaximize", "setDecorations", "setShadow", "setResizable", "setAlwaysOnTop",
        "setVisibleOnAllWorkspaces", "scaleFactor", "setSize", "setShape", "isMinimized",
        "outerPosition", "outerSize", "availableMonitors",
      ]);
      const windowOps = async () =>
        (await posted(page))
          .filter(
            (message) =>
              message.t === "shell" &&
              !message.op.startsWith("shortcut") &&
              !message.op.startsWith("clipboard") &&
              !placementOps.has(message.op),
          )
          .map((message) => [message.op, message.args]);
      await page.waitForFunction(() =>
        /** @type {any[]} */ (/** @type {any} */ (window).__posted).some((message) => message.op === "close"),
      );
      assert.deepEqual(await windowOps(), [
        ["minimize", {}],
        ["close", {}],
      ]);
    });
  });

  test("outside the app shrink and close send nothing and raise nothing", async () => {
    await withPage({ label: null }, async (page) => {
      await page.getByRole("button", { name: "Shrink down" }).click();
      await page.getByRole("button", { name: "Close" }).click();
      assert.equal(await page.evaluate(() => "__QUILLOMEAD__" in window), false);
      assert.equal(await page.locator(".voice-floater").count(), 1);
    });
  });

  test("stored settings reach the bar", async () => {
    const storage = {
      "vessimoran-voice-settings-v2:Primary Reader": JSON.stringify({
        addSeconds: "8",
        silenceSeconds: 3,
        continuousListening: true,
      }),
      "quillomead-one-shot-reset-1.2.3": "done",
    };
    await withPage({ label: "main", storage }, async (page) => {
      assert.equal(await page.getByRole("button", { name: "Add 8 seconds" }).count(), 1);
      assert.equal(await page.locator(".countdown-display").textContent(), "3.0s");
      const continuous = page.locator(".continuous-control");
      assert.equal(await continuous.textContent(), "∞");
      assert.equal(await continuous.getAttribute("aria-pressed"), "true");
      assert.equal(
        await page.locator(".send-control").getAttribute("title"),
        "Insert what I've said now (keeps listening)",
      );
    });
  });
});

/**
 * Replaces the page's bar with one whose state the test sets, and returns a function that
 * applies a state change to it.
 * @param {import("playwright-core").Page} page
 * @param {boolean} companion
 */
async function mountTestBar(page, companion = true) {
  await page.evaluate(async (withClose) => {
    // The page's own modules, as the page loaded them.
    const load = (/** @type {string} */ name) => import(`/assets/${name}`);
    const { createVoiceBarModel } = await load("core/voice_bar_model.js");
    const { mountVoiceBar } = await load("ui/voice_bar.js");
    const { pageScheduler } = await load("ui/browser.js");
    const root = /** @type {HTMLElement} */ (document.getElementById("root"));
    root.replaceChildren();
    const model = createVoiceBarModel({
      readerName: "Test Reader",
      companion: withClose,
      storage: localStorage,
      scheduler: pageScheduler,
    });
    mountVoiceBar(root, model.store, {});
    /** @type {any} */ (window).__testBar = model;
  }, companion);
  /** @param {Record<string, unknown>} change */
  return (change) =>
    page.evaluate((patch) => /** @type {any} */ (window).__testBar.store.update(patch), change);
}

describe("controls by talk state", () => {
  /** @type {[string, Record<string, unknown>, string, string, string[]][]} */
  const table = [
    ["idle and ready", { talkState: "idle", engineReady: true }, "mic-ready", "rgb(0, 239, 177)",
      ["Talk", "Shrink down", "Continuous listening off, 1 shot", "Read the highlighted selection aloud", "Settings", "Close"]],
    ["starting", { talkState: "starting", engineReady: true }, "mic-not-ready", "rgb(255, 176, 32)",
      ["Shrink down", "Continuous listening off, 1 shot", "Read the highlighted selection aloud", "Settings", "Close", "Stop everything"]],
    ["recording", { talkState: "recording", engineReady: true }, "mic-listening", "rgb(92, 200, 255)",
      ["Shrink down", "Add 5 seconds", "Insert now", "Continuous listening off, 1 shot", "Read the highlighted selection aloud", "Settings", "Close", "Stop everything"]],
    ["typing", { talkState: "typing", engineReady: true }, "mic-not-ready", "rgb(255, 176, 32)",
      ["Shrink down", "Continuous listening off, 1 shot", "Read the highlighted selection aloud", "Settings", "Close", "Stop everything"]],
    ["response", { talkState: "response", engineReady: true }, "mic-ready", "rgb(0, 239, 177)",
      ["Talk", "Shrink down", "Read", "Continuous listening off, 1 shot", "Read the highlighted selection aloud", "Settings", "Close", "Stop everything"]],
  ];

  test("enabled controls, Talk class and colour, disabled look", async () => {
    await withPage({ label: null }, async (page) => {
      const setState = await mountTestBar(page);
      for (const [what, change, talkClass, colour, enabled] of table) {
        await setState(change);
        const shown = await cells(page);
        assert.deepEqual(
          shown.filter((cell) => cell.disabled === false).map((cell) => cell.label),
          enabled,
          what,
        );
        const talk = await page.$eval(".main-mic", (node) => ({
          className: node.className,
          border: getComputedStyle(node).borderTopColor,
          opacity: getComputedStyle(node).opacity,
        }));
        assert.deepEqual(talk, { className: `icon-control main-mic ${talkClass}`, border: colour, opacity: "1" }, what);
        const stopOpacity = await page.$eval(".stop-control", (node) => getComputedStyle(node).opacity);
        assert.equal(stopOpacity, change.talkState === "idle" ? "0.45" : "1", what);
      }
    });
  });

  test("recording: the bar listens and the level bars follow the level", async () => {
    await withPage({ label: null }, async (page) => {
      const setState = await mountTestBar(page);
      await setState({ talkState: "recording", engineReady: true, micLevel: 0 });
      assert.equal(await page.locator(".voice-floater").getAttribute("class"), "voice-floater companion is-listening");
      const quiet = await page.$$eval(".voice-wave span", (bars) => bars.map((bar) => bar.style.height));
      await setState({ micLevel: 45 });
      const loud = await page.$$eval(".voice-wave span", (bars) => bars.map((bar) => bar.style.height));
      assert.deepEqual(quiet, ["3px", "3px", "5px", "6px", "5px", "3px", "3px"]);
      assert.deepEqual(loud, ["10px", "14px", "23px", "30px", "23px", "14px", "10px"]);
      const wave = page.locator(".voice-wave");
      assert.equal(await wave.getAttribute("aria-label"), "Microphone level 45");
      assert.equal(await wave.getAttribute("class"), "voice-wave");
      await setState({ talkState: "idle", micLevel: 0 });
      assert.deepEqual(
        await page.$$eval(".voice-wave span", (bars) => bars.map((bar) => getComputedStyle(bar).height)),
        Array(7).fill("8px"),
      );
      assert.equal(await wave.getAttribute("class"), "voice-wave no-mic-sound");
    });
  });

  test("reading: the bar is marked and the play button shows pause", async () => {
    await withPage({ label: null }, async (page) => {
      const setState = await mountTestBar(page);
      await setState({ talkState: "response", isReading: true });
      assert.equal(await page.locator(".voice-floater").getAttribute("class"), "voice-floater companion is-reading");
      const play = page.getByRole("button", { name: "Pause reading" });
      assert.equal(await play.textContent(), "Ⅱ");
      assert.equal(await play.getAttribute("title"), "Pause");
    });
  });

  test("drag over: drop tooltip and outlines", async () => {
    await withPage({ label: null }, async (page) => {
      const setState = await mountTestBar(page);
      await setState({ dragOver: true, statusText: "Ready" });
      const floater = page.locator(".voice-floater");
      assert.equal(await floater.getAttribute("title"), "Drop text here to read it aloud");
      assert.equal(await page.locator(".voice-shell").getAttribute("class"), "voice-shell is-drag-over");
      assert.equal(await floater.evaluate((node) => getComputedStyle(node).outlineStyle), "dashed");
      await setState({ dragOver: false });
      assert.equal(await floater.getAttribute("title"), "Ready");
    });
  });

  test("without the close button the bar has eleven cells", async () => {
    await withPage({ label: null }, async (page) => {
      await mountTestBar(page, false);
      const shown = await cells(page);
      assert.equal(shown.length, 11);
      assert.ok(!shown.some((cell) => cell.label === "Close"));
      assert.equal(
        await page.$eval(".voice-floater", (node) => getComputedStyle(node).gridTemplateColumns),
        "34px 26px 26px 40px 50px 26px 26px 26px 26px 26px 34px",
      );
    });
  });

  test("a dead press flashes an amber ring on the bar", async () => {
    await withPage({ label: null }, async (page) => {
      await mountTestBar(page);
      await page.evaluate(() => /** @type {any} */ (window).__testBar.flashStatus("Still typing."));
      await page.waitForSelector(".voice-shell.dead-press");
      assert.equal(
        await page.$eval(".voice-floater", (node) => getComputedStyle(node).animationName),
        "dead-press-ring",
      );
      assert.equal(await page.locator(".main-mic").getAttribute("title"), "Still typing.");
    });
  });
});

describe("page-wide helpers", () => {
  test("errorText in the page", async () => {
    await withPage({ label: null }, async (page) => {
      const texts = await page.evaluate(async () => {
        const load = (/** @type {string} */ name) => import(`/assets/${name}`);
        const { errorText } = await load("core/errors.js");
        return [
          errorText("No update is waiting."),
          errorText(new Error("The window was closed.")),
          errorText(new DOMException("Permission denied.")),
          errorText(3),
          errorText({}),
        ];
      });
      assert.deepEqual(texts, [
        "No update is waiting.",
        "The window was closed.",
        "Permission denied.",
        "That operation could not be completed.",
        "That operation could not be completed.",
      ]);
    });
  });

  test("every font the style sheets name is served and loads", async () => {
    const index = await readFile(path.join(PROJECT_DIR, "dist/index.html"), "utf8");
    const sheets = [...index.matchAll(/<link rel="stylesheet" href="\/([^"]+)"/g)].map((match) => match[1]);
    assert.ok(sheets.length > 0);
    const css = (await Promise.all(sheets.map((sheet) => readFile(path.join(PROJECT_DIR, "dist", sheet), "utf8")))).join("\n");
    const urls = [...css.matchAll(/url\("([^"]+)"\)/g)].map((match) => match[1]);
    assert.equal(urls.length, 5);
    for (const url of urls) {
      const response = await fetch(origin() + url);
      assert.equal(response.status, 200, url);
      assert.equal(response.headers.get("content-type"), "font/woff2", url);
      assert.equal(Buffer.from(await response.arrayBuffer()).subarray(0, 4).toString("latin1"), "wOF2", url);
    }
    await withPage({ label: null }, async (page) => {
      const loaded = await page.evaluate(async () => {
        const faces = [
          "16px InterVariable",
          "italic 16px InterVariable",
          '400 16px "JetBrains Mono"',
          '500 16px "JetBrains Mono"',
          '600 16px "JetBrains Mono"',
        ];
        return Promise.all(faces.map(async (face) => (await document.fonts.load(face)).length));
      });
      assert.deepEqual(loaded, [1, 1, 1, 1, 1]);
    });
  });

  test("the document leaves the window transparent", async () => {
    await withPage({ label: null }, async (page) => {
      const look = await page.evaluate(() => {
        const body = getComputedStyle(document.body);
        const html = getComputedStyle(document.documentElement);
        return [body.margin, body.padding, body.backgroundColor, html.backgroundColor, body.overflow];
      });
      assert.deepEqual(look, ["0px", "0px", "rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)", "hidden"]);
    });
  });

  test("screenshots of the bar", async () => {
    await mkdir(ARTIFACTS, { recursive: true });
    await withPage({ label: "main" }, async (page) => {
      await page.evaluate(() => document.fonts.ready);
      const box = await page.locator(".voice-floater").boundingBox();
      assert.ok(box);
      assert.equal(Math.round(box.height), 46, "34 px controls, 5 px padding and a 1 px border");
      await page.locator(".voice-shell").screenshot({ path: path.join(ARTIFACTS, "bar.png") });
      const setState = await mountTestBar(page);
      await setState({ talkState: "recording", engineReady: true, micLevel: 30, countdownSeconds: 1.3 });
      await page.locator(".voice-shell").screenshot({ path: path.join(ARTIFACTS, "bar-recording.png"), animations: "disabled" });
      const settings = await page.evaluate(() => /** @type {any} */ (window).__testBar.settings());
      await setState({
        talkState: "idle",
        engineReady: true,
        settingsOpen: true,
        settings: { ...settings, continuousListening: true },
      });
      await page.locator(".voice-shell").screenshot({ path: path.join(ARTIFACTS, "bar-ready.png") });
    });
  });
});
