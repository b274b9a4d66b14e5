// Mini mode and the window's fitting in headless Chromium through the scripted fake channel:
// folding and unfolding by double clicks, the mini microphone's look, clicks and keys, unfolding
// for a microphone note, the window drag, the fitted size and visible boxes, and keep-on-top.
// The page's clock stands still; the tests move it.

import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { pageTests, posted } from "../support/browser.js";

const { withPage } = pageTests();

const MINI_KEY = "quillomead-mini-state";
const NOTEPAD = { title: "Untitled - Notepad", isClaude: false };
const READY = "Ready — click into a text box, then press Talk";
const MONITORS = [
  {
    name: "one",
    position: { x: 0, y: 0 },
    size: { width: 1920, height: 1080 },
    workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } },
    scaleFactor: 2,
  },
];

/** @typedef {import("../support/browser.js").ScriptedAnswer} ScriptedAnswer */

/**
 * @param {Record<string, unknown> | null} miniState stored before the page loads
 * @param {Record<string, ScriptedAnswer>} [answers]
 * @returns {Parameters<typeof withPage>[0]}
 */
function miniPage(miniState, answers = {}) {
  return {
    label: "main",
    pausedClock: true,
    storage: miniState ? { [MINI_KEY]: JSON.stringify(miniState) } : {},
    answers: {
      capture_typing_target: { value: NOTEPAD },
      start_native_dictation: "hold",
      "shell:isMinimized": { value: false },
      "shell:outerPosition": { value: { x: 300, y: 200 } },
      "shell:outerSize": { value: { width: 480, height: 46 } },
      "shell:availableMonitors": { value: MONITORS },
      "shell:scaleFactor": { value: 2 },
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
  await page.clock.runFor(0);
  await page.evaluate(() => new Promise((resolve) => queueMicrotask(() => resolve(undefined))));
}

/**
 * Presses the primary button at the centre of the element, moves by (dx, dy) and lets go.
 * @param {import("playwright-core").Page} page
 * @param {string} selector
 * @param {number} [dx]
 * @param {number} [dy]
 */
async function press(page, selector, dx = 0, dy = 0) {
  const box = await page.locator(selector).boundingBox();
  assert.ok(box, `${selector} is shown`);
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  if (dx !== 0 || dy !== 0) await page.mouse.move(x + dx, y + dy);
  await page.mouse.up();
}

/**
 * Two presses 100 ms apart at the centre of the element: a double click.
 * @param {import("playwright-core").Page} page
 * @param {string} selector
 */
async function doubleClick(page, selector) {
  await press(page, selector);
  await run(page, 100);
  await press(page, selector);
}

/** @param {import("playwright-core").Page} page */
async function storedMini(page) {
  return JSON.parse((await page.evaluate((key) => localStorage.getItem(key), MINI_KEY)) ?? "null");
}

/**
 * The shell operations of that name, their arguments in order.
 * @param {import("playwright-core").Page} page
 * @param {string} op
 */
async function shellCalls(page, op) {
  return (await posted(page)).filter((m) => m.t === "shell" && m.op === op).map((m) => m.args);
}

/** @typedef {{x: number, y: number, width: number, height: number}} Box */

/** @param {Box[]} boxes @returns {Box} the smallest rectangle around them */
function bounds(boxes) {
  const x = Math.min(...boxes.map((b) => b.x));
  const y = Math.min(...boxes.map((b) => b.y));
  const right = Math.max(...boxes.map((b) => b.x + b.width));
  const bottom = Math.max(...boxes.map((b) => b.y + b.height));
  return { x, y, width: right - x, height: bottom - y };
}

/** @param {Box[]} boxes @param {number} px @param {number} py the pixel at (px, py) is in a box */
function covers(boxes, px, py) {
  return boxes.some((b) => px >= b.x && px < b.x + b.width && py >= b.y && py < b.y + b.height);
}

/** @param {import("playwright-core").Page} page */
async function invoked(page) {
  return (await posted(page)).filter((m) => m.t === "invoke").map((m) => m.cmd);
}

/** @param {import("playwright-core").Page} page */
async function shown(page) {
  return {
    bar: await page.locator(".voice-floater").count(),
    mini: await page.locator(".voice-shell.mini-shell .mini-mic").count(),
  };
}

describe("folding and unfolding", () => {
  test("a click on the bar does nothing; a double click folds it, a double click on the microphone unfolds it", async () => {
    await withPage(miniPage(null), async (page) => {
      await run(page);
      await press(page, ".countdown-display");
      await run(page, 400);
      assert.deepEqual(await shown(page), { bar: 1, mini: 0 });

      await page.getByRole("button", { name: "Settings" }).click();
      await doubleClick(page, ".countdown-display");
      await run(page);
      assert.deepEqual(await shown(page), { bar: 0, mini: 1 });
      assert.deepEqual(await storedMini(page), { mini: true, barPos: { x: 300, y: 200 }, miniPos: { x: 300, y: 200 } });
      const mic = page.locator(".mini-mic");
      assert.equal(await mic.getAttribute("class"), "mini-mic mic-ready");
      assert.equal(await page.locator(".mini-shell").getAttribute("class"), "voice-shell mini-shell");
      assert.equal(await mic.getAttribute("aria-label"), "Talk");
      assert.equal(await mic.getAttribute("aria-pressed"), "false");
      assert.equal(
        await mic.getAttribute("title"),
        `${READY}\nClick to talk. Double click to open the bar. Press and drag to move.`,
      );
      assert.equal(await mic.evaluate((node) => getComputedStyle(node).borderTopColor), "rgb(0, 239, 177)");

      await doubleClick(page, ".mini-mic");
      await run(page, 1000);
      assert.deepEqual(await shown(page), { bar: 1, mini: 0 });
      assert.equal(await storedMini(page).then((state) => state.mini), false);
      assert.ok(!(await invoked(page)).includes("capture_typing_target"), "a double click starts no talk");
      // The settings panel was closed when the bar folded.
      assert.equal(await page.getByRole("button", { name: "Settings" }).getAttribute("class"), "icon-control");
    });
  });

  test("a press that moves 4 px starts the window drag and folds nothing", async () => {
    await withPage(miniPage(null), async (page) => {
      await run(page);
      await press(page, ".countdown-display", 4, 0);
      await run(page, 400);
      assert.equal((await shellCalls(page, "startDragging")).length, 1);
      assert.deepEqual(await shown(page), { bar: 1, mini: 0 });
      await press(page, ".countdown-display", 3, 0);
      await run(page, 400);
      assert.equal((await shellCalls(page, "startDragging")).length, 1);
    });
  });

  test("started folded: the microphone goes to its place; a click, Enter and Space talk, a key repeat does not", async () => {
    await withPage(miniPage({ mini: true, miniPos: { x: 1500, y: 900 } }), async (page) => {
      await run(page);
      assert.deepEqual(await shown(page), { bar: 0, mini: 1 });
      assert.deepEqual((await shellCalls(page, "setPosition"))[0], { x: 1500, y: 900, logical: false });

      await press(page, ".mini-mic");
      await run(page, 299);
      assert.ok(!(await invoked(page)).includes("capture_typing_target"));
      await run(page, 1);
      await run(page);
      assert.ok((await invoked(page)).includes("capture_typing_target"), "the click starts a talk");
      const mic = page.locator(".mini-mic");
      assert.equal(await mic.getAttribute("class"), "mini-mic mini-listening");
      assert.equal(await mic.getAttribute("aria-label"), "Stop talking and type the words");
      assert.equal(await mic.getAttribute("aria-pressed"), "true");
      assert.match(/** @type {string} */ (await mic.getAttribute("title")), /\nClick to stop\. Double click/);
      assert.match(await mic.evaluate((node) => node.style.boxShadow), /0px 0px 0px 2px/);

      // A key repeat is no new press.
      await mic.evaluate((node) =>
        node.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", repeat: true, bubbles: true })),
      );
      await run(page);
      assert.ok(!(await invoked(page)).includes("stop_native_dictation"));
      await mic.focus();
      await page.keyboard.press("Space");
      await run(page);
      assert.ok((await invoked(page)).includes("stop_native_dictation"), "Space finishes the talk");
      assert.deepEqual(await shown(page), { bar: 0, mini: 1 }, "a click or key never unfolds");

      await page.evaluate(() => /** @type {any} */ (window).__bridge.release("start_native_dictation", { value: null }));
      await run(page, 2000);
      const before = (await invoked(page)).filter((cmd) => cmd === "capture_typing_target").length;
      await page.keyboard.press("Enter");
      await run(page);
      const after = (await invoked(page)).filter((cmd) => cmd === "capture_typing_target").length;
      assert.equal(after, before + 1, "Enter starts the next talk at once");
    });
  });

  test("a microphone note unfolds the folded bar", async () => {
    await withPage(miniPage({ mini: true }), async (page) => {
      await run(page);
      assert.deepEqual(await shown(page), { bar: 0, mini: 1 });
      await page.evaluate(() =>
        /** @type {any} */ (window).__bridge.emit("native-speech-mic-missing", "The microphone Desk Mic is missing."),
      );
      await run(page);
      assert.deepEqual(await shown(page), { bar: 1, mini: 0 });
      assert.equal((await storedMini(page)).mini, false);
    });
  });
});

describe("the window", () => {
  test("is fitted to the shown shell with its visible boxes, and kept on top as the settings say", async () => {
    await withPage(miniPage(null), async (page) => {
      await run(page);
      const shell = await page.locator(".voice-shell").evaluate((node) => {
        const r = node.getBoundingClientRect();
        return { width: r.width, height: r.height };
      });
      const floater = await page.locator(".voice-floater").evaluate((node) => {
        const r = node.getBoundingClientRect();
        return { x: r.left, y: r.top, width: r.width, height: r.height };
      });
      const sizes = await shellCalls(page, "setSize");
      assert.deepEqual(sizes.at(-1), { width: Math.ceil(shell.width), height: Math.ceil(shell.height), logical: true });
      const shapes = await shellCalls(page, "setShape");
      assert.equal(shapes.length, 1, "the boxes go once while they stay the same");
      const x = Math.floor(floater.x);
      const y = Math.floor(floater.y);
      assert.deepEqual(bounds(shapes[0].boxes), {
        x,
        y,
        width: Math.ceil(floater.x + floater.width) - x,
        height: Math.ceil(floater.y + floater.height) - y,
      });
      assert.ok(!covers(shapes[0].boxes, x, y), "the bar's rounded corner is left out");
      assert.ok(covers(shapes[0].boxes, x + floater.width / 2, y + 1), "the bar's top edge is in");
      for (const op of ["setDecorations", "setShadow", "setVisibleOnAllWorkspaces", "setResizable", "unmaximize"]) {
        assert.equal((await shellCalls(page, op)).length, 1, op);
      }
      await run(page, 300 * 20);
      assert.equal((await shellCalls(page, "setShadow")).length, 21);
      await run(page, 3000);
      assert.equal((await shellCalls(page, "setShadow")).length, 21);
      assert.deepEqual(
        (await posted(page)).filter((m) => m.cmd === "set_keep_on_top").map((m) => m.args),
        [{ enabled: true }],
      );

      await doubleClick(page, ".countdown-display");
      await run(page);
      assert.deepEqual((await shellCalls(page, "setSize")).at(-1), { width: 72, height: 72, logical: true });
      const micShape = (await shellCalls(page, "setShape")).at(-1);
      assert.deepEqual(bounds(micShape.boxes), { x: 14, y: 14, width: 44, height: 44 });
      for (const [cx, cy] of [[14, 14], [57, 14], [14, 57], [57, 57]]) {
        assert.ok(!covers(micShape.boxes, cx, cy), `the corner (${cx}, ${cy}) is left out`);
      }
      assert.ok(covers(micShape.boxes, 36, 14) && covers(micShape.boxes, 14, 36), "the circle's edge is in");
    });
  });

  test("goes to the microphone's place only once the shell has taken the microphone's size, and so at every fold", async () => {
    await withPage(miniPage({ mini: true, miniPos: { x: 1200, y: 850 } }, { "shell:setSize": "hold" }), async (page) => {
      const answerSizes = async () => {
        while (await page.evaluate(() => /** @type {any} */ (window).__bridge.release("shell:setSize", { value: null }))) {
          await run(page);
        }
      };
      await run(page);
      assert.deepEqual((await shellCalls(page, "setSize")).at(-1), { width: 72, height: 72, logical: true });
      assert.deepEqual(await shellCalls(page, "setPosition"), [], "the bar's old size is never moved there");
      await answerSizes();
      assert.deepEqual(await shellCalls(page, "setPosition"), [{ x: 1200, y: 850, logical: false }]);

      // Unfolded where the microphone is, then folded again: each move waits for its size.
      await doubleClick(page, ".mini-mic");
      await run(page);
      assert.equal((await shellCalls(page, "setPosition")).length, 1, "the unfold waits for the bar's size");
      await answerSizes();
      assert.equal((await shellCalls(page, "setPosition")).length, 2, "the bar goes to the microphone's place");
      const { miniPos } = await storedMini(page);
      await doubleClick(page, ".countdown-display");
      await run(page);
      assert.equal((await shellCalls(page, "setPosition")).length, 2, "the fold waits for the microphone's size");
      await answerSizes();
      assert.deepEqual((await shellCalls(page, "setPosition")).at(-1), { ...miniPos, logical: false });
    });
  });

  test("a zero or failed scale factor still sizes the window one to one", async () => {
    for (const scale of [{ value: 0 }, { error: "No scale factor." }]) {
      await withPage(miniPage(null, { "shell:scaleFactor": scale }), async (page) => {
        await run(page);
        const shell = await page.locator(".voice-shell").evaluate((node) => node.getBoundingClientRect().width);
        const size = (await shellCalls(page, "setSize")).at(-1);
        assert.deepEqual(size, { width: Math.ceil(shell), height: size.height, logical: true }, JSON.stringify(scale));
        assert.ok(size.height > 20 && size.height < 100, JSON.stringify(scale));
      });
    }
  });
});
