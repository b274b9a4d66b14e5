// A new reply of the Claude app read aloud by the real Linux program on the test display: the
// program's chat apps come from a fixture (a Claude window with one reply, then a second one),
// reply reading is on, and the Piper stand-in is its speech engine. The page sends the new
// reply, and only that one, to be spoken.

import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";

import { ProgramWorld, ROOT, waitFor } from "./support/world.js";

const FIXTURE = path.join(ROOT, "tests/e2e/fixtures/claude_new_reply.json");
const NEW_REPLY = "The smallest prime is two.";

test("a new Claude reply is read aloud through Piper, the one already there is not", async () => {
  const world = await ProgramWorld.create({
    words: "never said",
    settings: { readClaudeReplies: true, readRepliesAutomatically: true },
    chatFixture: FIXTURE,
    piper: true,
  });
  try {
    await world.startProgram();
    const texts = await waitFor(
      "the new reply's text at the Piper stand-in",
      async () => {
        const received = await world.piperTexts();
        return received.some((text) => text.includes(NEW_REPLY)) ? received : null;
      },
      { timeoutMs: 30000, everyMs: 50, diagnose: () => world.diagnosis() },
    );
    // Its words joined as on the screen, and nothing of the reply that was there before.
    assert.deepEqual(texts, [NEW_REPLY]);
  } finally {
    await world.close();
  }
});
