// The read hotkey in the real Linux program: the text highlighted in another program's window is
// copied by the copy key the program sends, read aloud through the Piper stand-in, and the user's
// clipboard text is put back; however the hotkey is pressed and let go.

import assert from "node:assert/strict";
import { test } from "node:test";

import { ProgramWorld, sleep, waitFor } from "./support/world.js";

const USERS_TEXT = "What the user had copied before.";

// The program answers the press at once, while the keys may still be held; its copy key must
// still reach the window, as Ctrl+C alone.
const PRESSES = [
  { how: "a quick press, as a program sends it", steps: ["key", "ctrl+alt+r"] },
  {
    how: "held, the letter let go first",
    steps: ["keydown", "ctrl+alt+r", "sleep", "0.3", "keyup", "r", "sleep", "0.1", "keyup", "alt+ctrl"],
  },
  {
    how: "held, the modifiers let go first",
    steps: ["keydown", "ctrl+alt+r", "sleep", "0.3", "keyup", "alt+ctrl", "sleep", "0.1", "keyup", "r"],
  },
];

test("the read hotkey reads another window's selection aloud and leaves the clipboard as it was", async () => {
  const world = await ProgramWorld.create({
    words: "never said",
    settings: { readHotkey: "CommandOrControl+Alt+R" },
    piper: true,
  });
  try {
    const window = await world.openTextWindow("Notes - Editor");
    await world.setClipboard(USERS_TEXT);
    await world.startProgram();
    await window.focus();
    // The hotkey is registered while the bar opens: until then its R reaches the window, and the
    // press is made again. The first reading also starts the web view's audio, which holds the
    // page up for a moment once: the presses below find the page ready, and each must work at
    // the first go.
    /** @type {string[]} */
    const selections = ["A first sentence, read once the program takes the hotkey."];
    await window.select(selections[0]);
    await waitFor(
      "the program to answer the read hotkey with its copy key",
      async () => {
        await window.presses();
        await world.pressKeys("ctrl+alt+r");
        /** @type {string[]} */
        const seen = [];
        const deadline = Date.now() + 5000;
        while (Date.now() < deadline) {
          seen.push(...(await window.presses()));
          if (seen.includes("r")) return false; // the hotkey was not registered yet
          if (seen.includes("c")) return true;
          await sleep(50);
        }
        return false; // taken before the page listened to it
      },
      { timeoutMs: 40000, everyMs: 100, diagnose: () => world.diagnosis() },
    );
    assert.deepEqual(
      await waitFor(
        "the first selection at the Piper stand-in",
        async () => {
          const received = await world.piperTexts();
          return received.length > 0 ? received : null;
        },
        { diagnose: () => world.diagnosis() },
      ),
      selections,
    );
    for (const [index, press] of PRESSES.entries()) {
      const selection = `Sentence ${index + 2} highlighted in another program.`;
      await window.select(selection);
      await window.presses();
      await world.keySteps(press.steps);
      // The program took the hotkey: its R never reached the window.
      assert.ok(!(await window.presses()).includes("r"), press.how);
      selections.push(selection);
      const texts = await waitFor(
        `the selection at the Piper stand-in (${press.how})`,
        async () => {
          const received = await world.piperTexts();
          return received.length >= selections.length ? received : null;
        },
        { diagnose: () => world.diagnosis() },
      );
      assert.deepEqual(texts, selections, press.how);
      assert.equal(
        await waitFor("the user's text back on the clipboard", async () => (await world.clipboard()) === USERS_TEXT),
        true,
        press.how,
      );
      // Neither the hotkey nor the copy key changed anything in the window.
      assert.equal(await window.text(), selection, press.how);
    }
  } finally {
    await world.close();
  }
});
