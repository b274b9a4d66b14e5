// Reading selections and drops in headless Chromium through the scripted fake channel: drags
// and drops made by the browser's own input (text and files on the bar and on the mini
// microphone, a drop beside the bar), and the Read button's round trip through a scripted
// clipboard. The page's clock stands still and the tests move it; speech goes to a fake voice.

import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { barStatus as status, pageTests, posted, runFor as run, statusBecomes, until } from "../support/browser.js";
import { fakeSpeechSynthesis } from "../support/fake_speech_synthesis.js";
import { makeDocx } from "../reading/zip_fixture.js";

const { withPage } = pageTests();

const SETTINGS_KEY = "vessimoran-voice-settings-v2:Primary Reader";
const NOTHING = "Nothing selected — highlight some text, then press Read (or drag it onto the bar).";

/** @type {string} */
let folder = "";
before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "quillomead-drops-"));
  await writeFile(path.join(folder, "notes.txt"), "\uFEFFNotes from a file.\n");
  await writeFile(
    path.join(folder, "letter.docx"),
    makeDocx(
      '<w:p><w:r><w:t>Dear </w:t></w:r><w:del><w:r><w:delText>Sir</w:delText></w:r></w:del><w:r><w:t>reader,</w:t></w:r></w:p><w:p><w:r><w:t>the letter.</w:t></w:r></w:p>',
    ),
  );
  await writeFile(path.join(folder, "photo.png"), Buffer.from([0x89, 0x50, 0x4e, 0x47]));
});
after(() => rm(folder, { recursive: true, force: true }));

/**
 * The shell's clipboard and the program in front, scripted through window.__desk (the web view's
 * voice is the shared fake: what it is given to say is kept in window.__synthesis.said).
 */
function setUpDesk() {
  const scope = /** @type {any} */ (window);
  // The shell's clipboard and the copy key: the copy puts the selection on the clipboard.
  const desk = { text: /** @type {string | null} */ ("The user's own text"), selection: "", writes: /** @type {string[]} */ ([]) };
  scope.__desk = desk;
  const channel = scope.__QUILLOMEAD__;
  const post = channel.post;
  channel.post = (/** @type {string} */ text) => {
    const message = JSON.parse(text);
    if (message.op === "clipboardWriteText") {
      desk.text = message.args.text;
      desk.writes.push(message.args.text);
    }
    if (message.cmd === "send_copy_hotkey" && desk.selection !== "") desk.text = desk.selection;
    scope.__answers["shell:clipboardReadText"] = { value: desk.text };
    post(text);
  };
}

/**
 * @param {Record<string, string>} [storage]
 * @returns {Parameters<typeof withPage>[0]}
 */
function dropPage(storage = {}) {
  return {
    label: "main",
    pausedClock: true,
    setUp: [fakeSpeechSynthesis, setUpDesk],
    storage: { [SETTINGS_KEY]: JSON.stringify({ showTextUnderBar: true }), ...storage },
    answers: { synthesize_piper_speech: { error: "The local natural voice stopped unexpectedly." } },
  };
}

/** @param {import("playwright-core").Page} page */
const floater = (page) => page.locator(".voice-floater");

/** @param {import("playwright-core").Page} page */
const sourceBox = async (page) => {
  const box = page.locator(".reading-source");
  if ((await box.count()) === 0) return null;
  return { text: await box.textContent(), title: await box.getAttribute("title") };
};

/**
 * Drags and drops through the browser's own input pipeline.
 * @param {import("playwright-core").Page} page
 */
async function dragger(page) {
  const cdp = await page.context().newCDPSession(page);
  /** @type {Record<string, unknown>} */
  let data = {};
  /**
   * @param {"dragEnter" | "dragOver" | "drop" | "dragCancel"} type
   * @param {{x: number, y: number}} at
   */
  const send = (type, at) => cdp.send("Input.dispatchDragEvent", { type, x: at.x, y: at.y, data: /** @type {any} */ (data) });
  return {
    /** @param {{items?: {mimeType: string, data: string}[], files?: string[]}} what */
    hold(what) {
      data = { items: [], ...what, dragOperationsMask: 1 | 2 | 16 };
    },
    /** @param {{x: number, y: number}} at */
    async over(at) {
      await send("dragEnter", at);
      await send("dragOver", at);
    },
    /** @param {{x: number, y: number}} at */
    move: (at) => send("dragOver", at),
    /** @param {{x: number, y: number}} at */
    drop: (at) => send("drop", at),
  };
}

/**
 * A point inside the element: its centre, or a point on its left edge's padding.
 * @param {import("playwright-core").Page} page
 * @param {string} selector
 * @param {"centre" | "edge"} [where]
 */
async function pointIn(page, selector, where = "centre") {
  const box = await page.locator(selector).boundingBox();
  assert.ok(box, `${selector} is shown`);
  return where === "centre"
    ? { x: box.x + box.width / 2, y: box.y + box.height / 2 }
    : { x: box.x + 4, y: box.y + box.height / 2 };
}

describe("drops", () => {
  test("text dropped on the bar is read, and the bar is marked while it is dragged over", async () => {
    await withPage(dropPage(), async (page) => {
      const drag = await dragger(page);
      const bar = await pointIn(page, ".voice-floater", "edge");
      drag.hold({ items: [{ mimeType: "text/plain", data: "  Dropped words to read.  " }] });
      await drag.over(bar);
      await run(page);
      assert.match(String(await floater(page).getAttribute("class")), /\bis-drag-over\b/);
      assert.equal(await status(page), "Drop text here to read it aloud");
      // Over a button inside the bar it stays marked.
      await drag.move(await pointIn(page, ".read-control"));
      await run(page);
      assert.match(String(await floater(page).getAttribute("class")), /\bis-drag-over\b/);
      await drag.drop(await pointIn(page, ".read-control"));
      await statusBecomes(page, "Reading the text you dropped in");
      assert.doesNotMatch(String(await floater(page).getAttribute("class")), /is-drag-over/);
      assert.deepEqual(await sourceBox(page), {
        text: "🔊 Dropped words to read.",
        title: "The exact text being read aloud",
      });
      await run(page, 150);
      await statusBecomes(page, "Reading part 1 of 1");
      await until(page, async () => (await page.evaluate(() => /** @type {any} */ (window).__synthesis.said.length)) > 0);
      assert.deepEqual(await page.evaluate(() => /** @type {any} */ (window).__synthesis.said), ["Dropped words to read."]);
    });
  });

  test("a drag that leaves the bar unmarks it", async () => {
    await withPage(dropPage(), async (page) => {
      const drag = await dragger(page);
      drag.hold({ items: [{ mimeType: "text/plain", data: "words" }] });
      await drag.over(await pointIn(page, ".voice-floater", "edge"));
      await run(page);
      assert.match(String(await floater(page).getAttribute("class")), /\bis-drag-over\b/);
      await drag.move({ x: 640, y: 85 });
      await run(page);
      assert.doesNotMatch(String(await floater(page).getAttribute("class")), /is-drag-over/);
    });
  });

  test("a text file and a Word document are read together; a picture is skipped", async () => {
    await withPage(dropPage(), async (page) => {
      const drag = await dragger(page);
      const bar = await pointIn(page, ".voice-floater", "edge");
      drag.hold({ files: ["notes.txt", "photo.png", "letter.docx"].map((name) => path.join(folder, name)) });
      await drag.over(bar);
      await drag.drop(bar);
      await statusBecomes(page, "Reading notes.txt, letter.docx (skipped photo.png)");
      assert.deepEqual(await sourceBox(page), {
        text: "🔊 Notes from a file.\n\nDear reader,\nthe letter.",
        title: "The exact text being read aloud",
      });
    });
  });

  test("only unreadable files: the bar says which, and nothing is read", async () => {
    await withPage(dropPage(), async (page) => {
      const drag = await dragger(page);
      const bar = await pointIn(page, ".voice-floater", "edge");
      drag.hold({ files: [path.join(folder, "photo.png")] });
      await drag.over(bar);
      await drag.drop(bar);
      await statusBecomes(page, "Can't read photo.png aloud — drop text, or a .txt, .md, .html or .docx file.");
      assert.equal(await sourceBox(page), null);
      assert.equal(await floater(page).getAttribute("class"), "voice-floater companion");
    });
  });

  test("the mini microphone takes drops too", async () => {
    const miniState = { "quillomead-mini-state": JSON.stringify({ mini: true }) };
    await withPage(dropPage(miniState), async (page) => {
      const drag = await dragger(page);
      const mic = await pointIn(page, ".mini-mic");
      drag.hold({ items: [{ mimeType: "text/html", data: "<p>From a <b>web page</b></p>" }] });
      await drag.over(mic);
      await run(page);
      assert.match(String(await page.locator(".mini-shell").getAttribute("class")), /\bis-drag-over\b/);
      await drag.drop(mic);
      await run(page, 150);
      await until(page, async () => (await page.evaluate(() => /** @type {any} */ (window).__synthesis.said.length)) > 0);
      assert.deepEqual(await page.evaluate(() => /** @type {any} */ (window).__synthesis.said), ["From a web page."]);
    });
  });

  test("a drag beside the bar is refused, so a drop there neither navigates nor reads", async () => {
    await withPage(dropPage(), async (page) => {
      await page.evaluate(() => {
        const scope = /** @type {any} */ (window);
        scope.__unhandled = [];
        // Seen last, after the page's own handlers: a drag event nobody cancelled would get the
        // browser's default handling, which opens the dropped file or link in the page.
        for (const type of ["dragenter", "dragover", "drop"]) {
          window.addEventListener(type, (event) => {
            if (!event.defaultPrevented) scope.__unhandled.push(type);
          });
        }
      });
      const drag = await dragger(page);
      const beside = { x: 640, y: 85 };
      const url = page.url();
      for (const what of [
        { files: [path.join(folder, "notes.txt")] },
        { items: [{ mimeType: "text/uri-list", data: "https://example.invalid/elsewhere.html" }] },
      ]) {
        drag.hold(what);
        await drag.over(beside);
        await drag.drop(beside);
        await run(page, 500);
      }
      assert.deepEqual(await page.evaluate(() => /** @type {any} */ (window).__unhandled), []);
      assert.equal(page.url(), url);
      assert.equal(await floater(page).getAttribute("class"), "voice-floater companion");
      assert.deepEqual(await page.evaluate(() => /** @type {any} */ (window).__synthesis.said), []);
    });
  });
});

describe("the Read button", () => {
  test("reads the copied selection and puts the user's text back", async () => {
    await withPage(dropPage(), async (page) => {
      await page.evaluate(() => {
        /** @type {any} */ (window).__desk.selection = "Highlighted in another program.";
      });
      await page.getByRole("button", { name: "Read the highlighted selection aloud" }).click();
      await until(page, async () => (await posted(page)).some((message) => message.cmd === "send_copy_hotkey"));
      await run(page, 60);
      await statusBecomes(page, "Reading your selection");
      const desk = await page.evaluate(() => /** @type {any} */ (window).__desk);
      assert.equal(desk.writes.length, 2);
      assert.match(desk.writes[0], /^\u0000QM-\d+-[0-9a-z]+\u0000$/);
      assert.equal(desk.writes[1], "The user's own text");
      assert.equal(desk.text, "The user's own text");
      assert.deepEqual(await sourceBox(page), {
        text: "🔊 Highlighted in another program.",
        title: "The exact text being read aloud",
      });
    });
  });

  test("with nothing selected the bar says so after 900 ms", async () => {
    await withPage(dropPage(), async (page) => {
      await page.getByRole("button", { name: "Read the highlighted selection aloud" }).click();
      await until(page, async () => (await posted(page)).some((message) => message.cmd === "send_copy_hotkey"));
      for (let waited = 0; waited < 840; waited += 60) await run(page, 60);
      assert.notEqual(await status(page), NOTHING);
      await run(page, 60);
      await statusBecomes(page, NOTHING);
      assert.equal(await page.evaluate(() => /** @type {any} */ (window).__desk.text), "The user's own text");
    });
  });

  test("outside the app the clipboard calls fail and the bar says nothing was selected", async () => {
    await withPage({ label: null }, async (page) => {
      await page.getByRole("button", { name: "Read the highlighted selection aloud" }).click();
      await statusBecomes(page, NOTHING);
    });
  });
});
