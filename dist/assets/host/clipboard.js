// The shell's clipboard for text; loaded on first use.

/**
 * @typedef {object} Clipboard
 * @property {() => Promise<string | null>} readText
 * @property {(text: string) => Promise<void>} writeText
 */

/**
 * @param {import("./bridge.js").ShellCall} shell
 * @returns {Clipboard}
 */
export function createClipboard(shell) {
  return {
    readText: async () => {
      const text = await shell("clipboardReadText");
      return typeof text === "string" ? text : null;
    },
    writeText: async (text) => {
      await shell("clipboardWriteText", { text });
    },
  };
}
