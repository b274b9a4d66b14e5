// The update window's state and its three actions, without any DOM: the pending update as the
// updater answers it, the progress or failure line, and whether an install runs.

import { createListenerScope } from "../listener_scope.js";
import { pendingUpdateOf } from "./update_texts.js";

/** @typedef {import("./update_texts.js").UpdateCheckResult} UpdateCheckResult */

/**
 * @typedef {object} UpdatePromptView
 * @property {UpdateCheckResult | null} pendingUpdate
 * @property {string} updateMessage
 * @property {boolean} installing
 */

export const DOWNLOADING_TEXT = "Downloading the update…";

/**
 * @param {UpdatePromptView} view
 * @returns {string}
 */
export function updateTitle(view) {
  return view.pendingUpdate
    ? `Update available: Quillomead ${view.pendingUpdate.version}`
    : "Quillomead update";
}

export class UpdatePrompt {
  /**
   * @param {object} options
   * @param {import("./update_checks.js").UpdateHost} options.host
   * @param {(failure: unknown) => string} options.errorText
   * @param {(view: UpdatePromptView) => void} options.onChange
   */
  constructor({ host, errorText, onChange }) {
    this.host = host;
    this.errorText = errorText;
    this.onChange = onChange;
    this.listeners = createListenerScope(host.listen);
    /** @type {UpdatePromptView} */
    this.view = { pendingUpdate: null, updateMessage: "", installing: false };
  }

  /** Reads the pending update and listens to the updater's events. */
  start() {
    void this.listeners.listen("update-refresh", () => void this.refreshPendingUpdate());
    void this.listeners.listen("update-progress", ({ payload }) => {
      this.set({ updateMessage: payload === null || payload === undefined ? "" : String(payload) });
    });
    return this.refreshPendingUpdate();
  }

  async refreshPendingUpdate() {
    try {
      const answer = await this.host.invoke("update_pending");
      this.set({ pendingUpdate: pendingUpdateOf(answer) });
    } catch {
      // The prompt keeps what it shows.
    }
  }

  async install() {
    if (this.view.installing) return;
    this.set({ installing: true, updateMessage: DOWNLOADING_TEXT });
    try {
      await this.host.invoke("update_install");
    } catch (failure) {
      this.set({ installing: false, updateMessage: this.errorText(failure) });
    }
  }

  /** The native side closes the window; a failure is not shown. */
  later() {
    this.host.invoke("update_later").catch(() => {});
  }

  /** The native side tells the bar and closes the window; a failure is not shown. */
  skip() {
    const version = this.view.pendingUpdate?.version ?? "";
    this.host.invoke("update_skip", { version }).catch(() => {});
  }

  /** @param {Partial<UpdatePromptView>} change */
  set(change) {
    this.view = { ...this.view, ...change };
    this.onChange(this.view);
  }

  dispose() {
    this.listeners.dispose();
  }
}
