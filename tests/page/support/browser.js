// Headless Chromium from the system's package, driven by playwright-core, with a scripted fake
// shell bridge injected before the page's scripts run.

import { chromium } from "playwright-core";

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
 * The fake bridge: records every posted message in window.__posted and answers each request
 * with null after a turn, the way the shell answers an operation made for its effect.
 * @param {{label: string}} options
 */
function installFakeBridge({ label }) {
  const scope = /** @type {any} */ (window);
  scope.__posted = [];
  scope.__QUILLOMEAD__ = {
    label,
    /** @param {string} text */
    post(text) {
      const message = JSON.parse(text);
      scope.__posted.push(message);
      setTimeout(() => {
        scope.__QUILLOMEAD__.receive?.(JSON.stringify({ t: "reply", id: message.id, ok: true, value: null }));
      }, 0);
    },
    receive: null,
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
 */
export async function openPage(browser, origin, { label = null, storage } = {}) {
  const context = await browser.newContext({
    viewport: { width: 652, height: 92 },
    deviceScaleFactor: 2,
    reducedMotion: "no-preference",
  });
  await context.addInitScript(watchPage);
  if (label !== null) await context.addInitScript(installFakeBridge, { label });
  const page = await context.newPage();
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
    await page.goto(`${origin}/assets/style.css`);
    await page.evaluate((items) => {
      for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
    }, storage);
  }
  await page.goto(`${origin}/index.html`);
  await page.waitForSelector(".voice-shell, .update-prompt");
  return { context, page, errors };
}
