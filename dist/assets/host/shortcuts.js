// The shell's system-wide shortcuts; loaded on first use. The shell reports each press and
// release of a registered shortcut as a "shortcut" event.

/** @typedef {{shortcut: string, state: "Pressed" | "Released"}} ShortcutEvent */

/**
 * @typedef {object} Shortcuts
 * @property {(shortcut: string) => Promise<void>} register
 * @property {(shortcut: string) => Promise<void>} unregister
 * @property {() => Promise<void>} unregisterAll
 * @property {(shortcut: string) => Promise<boolean>} isRegistered
 * @property {(handler: (event: ShortcutEvent) => void) => Promise<() => void>} onEvent
 *   takes every press and release; resolves with the function that removes the handler
 */

/**
 * @param {unknown} payload
 * @returns {ShortcutEvent | null}
 */
function readShortcutEvent(payload) {
  if (typeof payload !== "object" || payload === null) return null;
  const { shortcut, state } = /** @type {Record<string, unknown>} */ (payload);
  if (typeof shortcut !== "string" || (state !== "Pressed" && state !== "Released")) return null;
  return { shortcut, state };
}

/**
 * @param {import("./bridge.js").ShellCall} shell
 * @param {import("../core/listener_scope.js").ListenFunction} listen
 * @returns {Shortcuts}
 */
export function createShortcuts(shell, listen) {
  return {
    register: async (shortcut) => {
      await shell("shortcutRegister", { shortcut });
    },
    unregister: async (shortcut) => {
      await shell("shortcutUnregister", { shortcut });
    },
    unregisterAll: async () => {
      await shell("shortcutUnregisterAll");
    },
    isRegistered: async (shortcut) => (await shell("shortcutIsRegistered", { shortcut })) === true,
    onEvent: (handler) =>
      listen("shortcut", ({ payload }) => {
        const event = readShortcutEvent(payload);
        if (event) handler(event);
      }),
  };
}
