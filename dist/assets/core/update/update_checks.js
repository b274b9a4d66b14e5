// The bar's automatic update check shortly after it opens, its "update-skip" listener, and the
// settings panel's manual check.

import { createListenerScope } from "../listener_scope.js";
import { CHECK_FAILED_TEXT, updateResultText, updateWorthPrompting } from "./update_texts.js";

/** @typedef {import("../settings.js").VoiceSettings} VoiceSettings */

/**
 * @typedef {object} UpdateHost
 * @property {boolean} insideApp
 * @property {(command: string, args?: Record<string, unknown>) => Promise<unknown>} invoke
 * @property {import("../listener_scope.js").ListenFunction} listen
 */

/**
 * @typedef {object} UpdateTimers
 * @property {(callback: () => void, ms: number) => unknown} setTimeout
 * @property {(timer: unknown) => void} clearTimeout
 */

export const STARTUP_CHECK_DELAY_MS = 3000;

/**
 * The skipped version that an "update-skip" payload stores: its text, or the empty text.
 * @param {unknown} payload
 */
export function skippedVersionOf(payload) {
  return payload === null || payload === undefined ? "" : String(payload);
}

/**
 * Starts the bar's update check (inside the app): 3000 ms after the bar opens, with automatic
 * checks on at that moment, it asks the updater and has the update window opened for a version
 * worth prompting for. Every failure is silent. From the start it stores the version that the
 * update window's "Skip This Version" sends. Dispose when the bar goes away.
 * @param {object} options
 * @param {UpdateHost} options.host
 * @param {UpdateTimers} options.timers
 * @param {() => VoiceSettings} options.settings the current settings
 * @param {(next: VoiceSettings) => void} options.applySettings
 * @returns {{dispose: () => void}}
 */
export function startupUpdateCheck({ host, timers, settings, applySettings }) {
  if (!host.insideApp) return { dispose() {} };
  let disposed = false;
  const listeners = createListenerScope(host.listen);
  void listeners.listen("update-skip", ({ payload }) => {
    applySettings({ ...settings(), skippedUpdateVersion: skippedVersionOf(payload) });
  });

  const check = async () => {
    if (!settings().checkUpdatesAutomatically) return;
    try {
      const answer = await host.invoke("update_check", { manual: false });
      if (disposed || !updateWorthPrompting(answer, settings().skippedUpdateVersion)) return;
      await host.invoke("update_show_prompt");
    } catch {
      // The automatic check shows nothing on the bar.
    }
  };
  const timer = timers.setTimeout(() => void check(), STARTUP_CHECK_DELAY_MS);

  return {
    dispose() {
      disposed = true;
      timers.clearTimeout(timer);
      listeners.dispose();
    },
  };
}

/**
 * The settings panel's "Check For Updates": asks the updater, opens or refreshes the update
 * window when a version is available, and gives the result line.
 * @param {Pick<UpdateHost, "insideApp" | "invoke">} host
 * @returns {Promise<string>}
 */
export async function manualUpdateCheck(host) {
  if (!host.insideApp) return CHECK_FAILED_TEXT;
  try {
    const answer = await host.invoke("update_check", { manual: true });
    const text = updateResultText(answer);
    if (/** @type {{kind?: unknown}} */ (answer)?.kind === "available") {
      await host.invoke("update_show_prompt");
    }
    return text;
  } catch {
    return CHECK_FAILED_TEXT;
  }
}
