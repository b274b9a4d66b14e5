// Times the whole Linux program at the end of a talk: from the moment the stand-in dictation
// helper says its last final words, through the silence countdown, to the last character typed
// into another program's text window. Runs several tapped talks in one program on the display
// and prints the medians. The goal: the typing is done less than 150 ms after the countdown.
//
// The countdown ends when the finish stops the dictation (the helper marks the "stop" it gets);
// the finish then waits the talk flow's fixed 250 ms for late words before it types.

import { ProgramWorld, sleep, waitFor } from "../tests/e2e/support/world.js";

const TALKS = 8;
const WORDS = "hello from the talk bar";
const TYPED = "Hello from the talk bar ";
const SETTLE_MS = 250;

/** @param {number[]} values */
function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/** @param {number[]} values */
function figure(values) {
  return `median ${median(values).toFixed(0)} ms, min ${Math.min(...values)} ms, max ${Math.max(...values)} ms`;
}

async function main() {
  if (!process.env.DISPLAY) throw new Error("The benchmark needs an X display (scripts/bench starts one).");
  const world = await ProgramWorld.create({ words: WORDS, wordsAfterMs: 200 });
  try {
    const window = await world.openTextWindow("Talk benchmark");
    await world.startProgram();
    await window.focus();
    /** @type {{countdown: number, afterCountdown: number, total: number}[]} */
    const talks = [];
    for (let talk = 0; talk < TALKS; talk++) {
      await window.clear();
      await world.talk("down");
      await sleep(100);
      await world.talk("up");
      // The text box is read as fast as its program answers.
      let lastCharacterAt = 0;
      const deadline = Date.now() + 20000;
      while (lastCharacterAt === 0) {
        if ((await window.text()) === TYPED) lastCharacterAt = Date.now();
        else if (Date.now() > deadline) throw new Error(`Talk ${talk + 1}: the words were not typed.\n${await world.diagnosis()}`);
      }
      const said = (await world.helperMarks("words"))[talk];
      const stopped = (await world.helperMarks("stop"))[talk];
      if (said === undefined || stopped === undefined) {
        throw new Error(`Talk ${talk + 1}: the helper did not mark its words and stop.\n${await world.diagnosis()}`);
      }
      talks.push({ countdown: stopped - said, afterCountdown: lastCharacterAt - stopped, total: lastCharacterAt - said });
      await waitFor("the talk to end", async () => (await world.talkState())?.talking === false, {
        diagnose: () => world.diagnosis(),
      });
    }

    const after = talks.map((talk) => talk.afterCountdown);
    const beyondSettle = after.map((ms) => ms - SETTLE_MS);
    console.log(`talk_latency: ${TALKS} tapped talks of "${TYPED.trim()}" (${TYPED.length} characters), silence 2 s`);
    console.log(`  last final words -> last character typed: ${figure(talks.map((talk) => talk.total))}`);
    console.log(`  the silence countdown (words -> dictation stopped): ${figure(talks.map((talk) => talk.countdown))}`);
    console.log(`  after the countdown (dictation stopped -> last character): ${figure(after)}`);
    console.log(`  of which the fixed ${SETTLE_MS} ms wait for late words; the rest: ${figure(beyondSettle)}`);
    const rest = median(beyondSettle);
    console.log(`  goal: under 150 ms beyond the countdown and its wait: ${rest < 150 ? "met" : "NOT met"} (${rest.toFixed(0)} ms)`);
  } finally {
    await world.close();
  }
}

main().catch((error) => {
  console.error(error instanceof Error ? error.message : error);
  process.exitCode = 1;
});
