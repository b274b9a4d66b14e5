// The read hotkey in the real Linux program: the text highlighted in another program's window is
// copied by the copy key the program sends, read aloud through the Piper stand-in, and the user's
// clipboard text is put back.

import assert from "node:assert/strict";
import { test } from "node:test";

import { ProgramWorld, waitFor } from "./support/world.js";

const SELECTION = "A sentence highlighted in another program.";
const USERS_TEXT = "What the user had copied before.";

test("the read hotkey reads another window's selection aloud and leaves the clipboard as it was", async () => {
  const world = await ProgramWorld.create({
    words: "never said",
    settings: { readHotkey: "CommandOrControl+Alt+R" },
    piper: true,
  });
  try {
    const window = await world.openTextWindow("Notes - Editor");
    await window.select(SELECTION);
    await world.setClipboard(USERS_TEXT);
    await world.startProgram();
    await window.focus();
    // The hotkey is registered while the bar opens; a press before that does nothing.
    const texts = await waitFor(
      "the selection's text at the Piper stand-in",
      async () => {
        await world.pressKeys("ctrl+alt+r");
        const deadline = Date.now() + 2000;
        while (Date.now() < deadline) {
          const received = await world.piperTexts();
          if (received.length > 0) return received;
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        return null;
      },
      { timeoutMs: 30000, everyMs: 0, diagnose: () => world.diagnosis() },
    );
    assert.deepEqual(texts, [SELECTION]);
    assert.equal(await waitFor("the user's text back on the clipboard", async () => (await world.clipboard()) === USERS_TEXT), true);
    // The copy key changed nothing in the window.
    assert.equal(await window.text(), SELECTION);
  } finally {
    await world.close();
  }
});
