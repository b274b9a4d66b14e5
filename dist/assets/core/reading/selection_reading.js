// Reading the highlighted selection of the program in front: a marker goes on the clipboard, the
// copy key is sent, and whatever replaces the marker within 900 ms is the selection. The user's
// clipboard text is put back either way.

export const nothingSelectedText =
  "Nothing selected — highlight some text, then press Read (or drag it onto the bar).";
export const selectionLabel = "Reading your selection";
export const WAIT_MS = 900;
export const STEP_MS = 60;

/**
 * @typedef {object} SelectionDependencies
 * @property {() => Promise<import("../../host/clipboard.js").Clipboard>} clipboard the shell's
 *   clipboard binding
 * @property {(command: string) => Promise<unknown>} invoke
 * @property {{now: () => number}} clock milliseconds since 1970
 * @property {{setTimeout: (callback: () => void, ms: number) => unknown}} timers
 * @property {() => number} [random] a fraction in [0, 1)
 * @property {(text: string, label: string) => void} readText
 * @property {(text: string) => void} setStatus
 * @property {(failure: unknown) => string} errorText
 */

/**
 * A marker no selection looks like: NULs around "QM-", the time and random base-36 digits.
 * @param {number} now
 * @param {number} fraction
 */
export function selectionMarker(now, fraction) {
  return `\u0000QM-${now}-${fraction.toString(36).slice(2)}\u0000`;
}

export class SelectionReading {
  /** @param {SelectionDependencies} deps */
  constructor(deps) {
    this.deps = deps;
    /** a reading of the selection is under way: the clipboard holds its marker */
    this.running = false;
  }

  /**
   * The Read button and the read hotkey. A press while one runs is ignored: its marker would be
   * taken for the user's text and put back in place of it.
   * @returns {Promise<void>}
   */
  async read() {
    if (this.running) return;
    this.running = true;
    try {
      await this.copyAndRead();
    } catch (failure) {
      this.deps.setStatus(this.deps.errorText(failure));
    } finally {
      this.running = false;
    }
  }

  async copyAndRead() {
    const { invoke, clock, readText, setStatus } = this.deps;
    const clipboard = await this.deps.clipboard();
    /** @returns {Promise<string | null>} */
    const readClipboard = () => clipboard.readText().catch(() => null);
    const saved = (await readClipboard()) ?? "";
    const marker = selectionMarker(clock.now(), (this.deps.random ?? Math.random)());
    const marked = await clipboard.writeText(marker).then(
      () => true,
      () => false,
    );
    let selection = null;
    // Without the marker on the clipboard, its old text would be taken for the selection.
    if (marked) {
      await invoke("send_copy_hotkey").catch(() => {});
      const deadline = clock.now() + WAIT_MS;
      while (clock.now() < deadline) {
        await this.sleep(STEP_MS);
        const text = (await readClipboard()) ?? marker;
        if (text !== marker && text.trim() !== "") {
          selection = text;
          break;
        }
      }
    }
    await clipboard.writeText(saved).catch(() => {});
    if (selection === null) setStatus(nothingSelectedText);
    else readText(selection, selectionLabel);
  }

  /** @param {number} ms */
  sleep(ms) {
    return new Promise((resolve) => this.deps.timers.setTimeout(() => resolve(undefined), ms));
  }
}
