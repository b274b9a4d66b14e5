// Headless Chromium from the system's package, driven by playwright-core, with a scripted fake
// shell bridge injected before the page's scripts run. A test file calls pageTests() once: the
// page server and the browser start before its tests and stop after them.

import assert from "node:assert/strict";
import { after, before } from "node:test";

import { chromium } from "playwright-core";

import { startPageServer } from "./page_server.js";

export const CHROMIUM = process.env.QM_CHROMIUM ?? "/usr/bin/chromium";

/** Playwright gives every launch a fresh --user-data-dir of its own. */
export function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

/**
 * @typedef {{value: unknown} | {error: string} | {bytes: string} | "hold"} ScriptedAnswer how the
 *   fake shell answers a request: with a value, with an error, with bytes (base64), or not until
 *   the test releases it
 */

/**
 * The scripted fake bridge. Every posted message is kept in window.__posted. A request is
 * answered as window.__answers says for its name (commands by name, shell operations as
 * "shell:<op>"), with null by default, right after it was posted. window.__bridge lets the test
 * release held requests and send events.
 * @param {{label: string, answers: Record<string, ScriptedAnswer>}} options
 */
function installFakeBridge({ label, answers }) {
  const scope = /** @type {any} */ (window);
  scope.__posted = [];
  scope.__answers = { ...answers };
  /** @type {any[]} */
  const held = [];
  /** @param {any} message */
  const keyOf = (message) => (message.t === "shell" ? `shell:${message.op}` : message.cmd);
  /**
   * @param {number} id
   * @param {any} answer
   */
  const reply = (id, answer) => {
    const message =
      "error" in answer
        ? { t: "reply", id, ok: false, error: answer.error }
        : "bytes" in answer
          ? { t: "reply", id, ok: true, bytes: answer.bytes }
          : { t: "reply", id, ok: true, value: answer.value ?? null };
    scope.__QUILLOMEAD__.receive?.(JSON.stringify(message));
  };
  scope.__QUILLOMEAD__ = {
    label,
    /** @param {string} text */
    post(text) {
      const message = JSON.parse(text);
      scope.__posted.push(message);
      const answer = scope.__answers[keyOf(message)] ?? { value: null };
      if (answer === "hold") held.push(message);
      else queueMicrotask(() => reply(message.id, answer));
    },
    receive: null,
  };
  scope.__bridge = {
    /** The names of the requests that wait for the test. */
    held: () => held.map(keyOf),
    /**
     * Answers the oldest held request of that name; false when none waits.
     * @param {string} key
     * @param {{value: unknown} | {error: string}} answer
     */
    release(key, answer) {
      const at = held.findIndex((message) => keyOf(message) === key);
      if (at < 0) return false;
      const [message] = held.splice(at, 1);
      reply(message.id, answer);
      return true;
    },
    /**
     * @param {string} event
     * @param {unknown} payload
     */
    emit(event, payload) {
      scope.__QUILLOMEAD__.receive?.(JSON.stringify({ t: "event", event, payload }));
    },
  };
}

/** Notes content-security violations and storage set before the first load. */
function watchPage() {
  const scope = /** @type {any} */ (window);
  scope.__violations = [];
  document.addEventListener("securitypolicyviolation", (event) => {
    scope.__violations.push(`${event.violatedDirective} ${event.blockedURI}`);
  });
}

/**
 * Opens the page in a fresh context (its own local storage).
 * @param {import("playwright-core").Browser} browser
 * @param {string} origin
 * @param {object} [options]
 * @param {string | null} [options.label] the window label; null opens it as a plain browser would
 * @param {Record<string, string>} [options.storage] local storage before the page loads
 * @param {Record<string, ScriptedAnswer>} [options.answers] how the fake shell answers requests
 * @param {boolean} [options.pausedClock] the page's timers and clock stand still until the test
 *   moves them (page.clock.runFor)
 * @param {(() => void) | (() => void)[]} [options.setUp] scripts run in the page before its own
 *   scripts, in order
 */
export async function openPage(
  browser,
  origin,
  { label = null, storage, answers = {}, pausedClock = false, setUp } = {},
) {
  const context = await browser.newContext({
    viewport: { width: 652, height: 92 },
    deviceScaleFactor: 2,
    reducedMotion: "no-preference",
  });
  await context.addInitScript(watchPage);
  if (label !== null) await context.addInitScript(installFakeBridge, { label, answers });
  for (const script of [setUp ?? []].flat()) await context.addInitScript(script);
  const page = await context.newPage();
  if (pausedClock) {
    // The installed clock runs until it is paused: it starts an hour early, so that pausing at
    // the start time never has to go back, however slowly a busy machine answers the two calls.
    // Nothing runs on the page yet, so no timer fires on the way.
    await page.clock.install({ time: new Date("2025-01-06T08:00:00Z") });
    await page.clock.pauseAt(new Date("2025-01-06T09:00:00Z"));
  }
  /** @type {string[]} */
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => {
    // Failed loads are noted by URL below.
    if (message.type() === "error" && !message.text().startsWith("Failed to load resource")) {
      errors.push(message.text());
    }
  });
  page.on("response", (response) => {
    // The browser asks for a favicon on its own; the page names none.
    if (response.status() >= 400 && new URL(response.url()).pathname !== "/favicon.ico") {
      errors.push(`${response.status()} for ${response.url()}`);
    }
  });
  if (storage) {
    // Storage belongs to the origin: set it on a page of the origin that runs no script.
    await page.goto(`${origin}/assets/styles/base.css`);
    await page.evaluate((items) => {
      for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
    }, storage);
  }
  await page.goto(`${origin}/index.html`);
  await page.waitForSelector(".voice-shell, .update-prompt");
  return { context, page, errors };
}

/**
 * Opens the page, runs the check, then makes sure the page raised no error and broke no policy.
 * @param {import("playwright-core").Browser} browser
 * @param {string} origin
 * @param {Parameters<typeof openPage>[2]} options
 * @param {(page: import("playwright-core").Page, context: import("playwright-core").BrowserContext) => Promise<void>} check
 */
export async function withCheckedPage(browser, origin, options, check) {
  const { context, page, errors } = await openPage(browser, origin, options);
  try {
    await check(page, context);
    assert.deepEqual(await page.evaluate(() => /** @type {any} */ (window).__violations), []);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
}

/**
 * The bar's cells as the page shows them.
 * @param {import("playwright-core").Page} page
 */
export function barCells(page) {
  return page.$$eval(".voice-floater > :not(.sr-only)", (nodes) =>
    nodes.map((node) => ({
      tag: node.tagName.toLowerCase(),
      className: node.className,
      label: node.getAttribute("aria-label"),
      title: node.getAttribute("title"),
      text: node.textContent,
      disabled: node instanceof HTMLButtonElement ? node.disabled : null,
    })),
  );
}

/**
 * Every message the page posted to the fake shell so far.
 * @param {import("playwright-core").Page} page
 * @returns {Promise<any[]>}
 */
export function posted(page) {
  return page.evaluate(() => /** @type {any} */ (window).__posted);
}

/**
 * The set-up of a file of page tests: the page server and the browser run from before its first
 * test to after its last.
 */
export function pageTests() {
  /** @type {import("playwright-core").Browser | undefined} */
  let browser;
  /** @type {Awaited<ReturnType<typeof startPageServer>> | undefined} */
  let server;
  before(async () => {
    server = await startPageServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
  const running = () => {
    if (!browser || !server) throw new Error("The page tests have not started.");
    return { browser, server };
  };
  return {
    /** The page server's origin. */
    origin: () => running().server.origin,
    /**
     * Opens the page, runs the check, then makes sure the page raised no error and broke no
     * policy (withCheckedPage).
     * @param {Parameters<typeof openPage>[2]} options
     * @param {(page: import("playwright-core").Page, context: import("playwright-core").BrowserContext) => Promise<void>} check
     */
    withPage: (options, check) => {
      const { browser: started, server: serving } = running();
      return withCheckedPage(started, serving.origin, options, check);
    },
  };
}

/**
 * Lets the page's promises and due timers run, moving its clock by ms.
 * @param {import("playwright-core").Page} page
 * @param {number} [ms]
 */
export async function runFor(page, ms = 0) {
  await page.clock.runFor(ms);
  for (let i = 0; i < 3; i++) {
    await page.evaluate(() => new Promise((resolve) => queueMicrotask(() => resolve(undefined))));
  }
}

/**
 * Lets the page's promises and real tasks (file reads, blobs, channel replies) run until the
 * check holds; the page's clock does not move.
 * @param {import("playwright-core").Page} page
 * @param {() => Promise<boolean>} check
 */
export async function until(page, check) {
  for (let i = 0; i < 100 && !(await check()); i++) {
    await runFor(page);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

/**
 * The bar's status line (the floater's tooltip).
 * @param {import("playwright-core").Page} page
 */
export const barStatus = (page) => page.locator(".voice-floater").getAttribute("title");

/**
 * Waits until the bar's status line reads the text.
 * @param {import("playwright-core").Page} page
 * @param {string} text
 */
export async function statusBecomes(page, text) {
  await until(page, async () => (await barStatus(page)) === text);
  assert.equal(await barStatus(page), text);
}
