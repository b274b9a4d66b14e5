// The page's web process ends under the running program (killed, as a crash or the system's
// memory killer would): the bar loads its page again, which starts as at the program's start (the
// talk-state file says nobody talks) and talks as before, with the kept words still on the
// clipboard; a page that keeps ending ends the program with its fatal sentence.

import assert from "node:assert/strict";
import { rm } from "node:fs/promises";
import { test } from "node:test";

import { inWorld, ProgramWorld, stillRuns, waitFor, webProcessesOf } from "./support/world.js";

const WORDS = "hello from the talk bar";
const TYPED = "Hello from the talk bar ";
const FATAL =
  'error while building the voice companion: The page of the window "main" stopped 4 times within 60 seconds.';

/** @param {ProgramWorld} world */
function programPid(world) {
  const pid = world.program?.child.pid;
  assert.ok(pid !== undefined, "the program runs");
  return pid;
}

/**
 * The one web process of the bar's page.
 * @param {ProgramWorld} world
 * @param {{pid: number, start: string} | null} [other] a process it must not be (the one killed)
 */
async function pageProcess(world, other = null) {
  return waitFor("the web process of the bar's page", async () => {
    const found = await webProcessesOf(programPid(world));
    return found.find((process) => other === null || process.pid !== other.pid || process.start !== other.start) ?? null;
  }, { timeoutMs: 20000 });
}

/**
 * Kills the page's web process and answers it once it is gone.
 * @param {{pid: number, start: string}} process
 */
async function kill(process) {
  globalThis.process.kill(process.pid, "SIGKILL");
  await waitFor("the killed web process to be gone", async () => !(await stillRuns(process)));
}

/**
 * How often the program has said that the bar's page is loaded again.
 * @param {ProgramWorld} world
 */
function reloadsDone(world) {
  const errors = world.program?.errors.join("") ?? "";
  return (errors.match(/the page of the window "main" is loaded again/g) ?? []).length;
}

/** @param {ProgramWorld} world */
async function pressTexts(world) {
  return (await world.pressLog()).map((entry) => entry.text);
}

/**
 * A talk into the text window, which takes the focus: Talk tapped (let go once the dictation has
 * started, before any words); the words come when the test cues them.
 * @param {ProgramWorld} world
 * @param {import("./support/world.js").TextWindow} window
 */
async function talkInto(world, window) {
  await window.focus();
  const starts = (await world.helperReceived()).filter((line) => line === "start").length;
  await world.talk("down");
  await waitFor("the press to start the dictation", async () =>
    (await world.helperReceived()).filter((line) => line === "start").length > starts,
  );
  await world.talk("up");
}

test("a page killed during a talk comes back as at start, keeps the kept words, and talks again", async () => {
  await inWorld({ words: WORDS }, async (world) => {
    await world.startProgram();
    // A talk whose window closes keeps its words on the bar and on the clipboard.
    const gone = await world.openTextWindow("Closed before the words");
    await talkInto(world, gone);
    await gone.close();
    await world.cueWords();
    await waitFor("the failed finish in the press log", async () =>
      (await pressTexts(world)).some((line) => line.startsWith("finish failed")),
    );
    const kept = "Hello from the talk bar";
    await waitFor("the kept words on the clipboard", async () => (await world.clipboard()) === kept);

    // The page dies while the user talks: the talk-state file says so, and nobody is left to
    // say otherwise but the page that comes back.
    await rm(world.cueFile);
    const window = await world.openTextWindow("Talking when the page dies");
    await talkInto(world, window);
    await waitFor("the talk state to say the user talks", async () => (await world.talkState())?.talking === true);
    const first = await pageProcess(world);
    await kill(first);
    await waitFor("the page loaded again", () => reloadsDone(world) === 1, { timeoutMs: 20000 });
    assert.notDeepEqual(await pageProcess(world), first, "a new web process runs the page");
    await waitFor("the page loaded again to say that nobody talks, as at start", async () =>
      (await world.talkState())?.talking === false,
    { timeoutMs: 20000 });
    assert.equal(world.program?.exitCode, null, "the program still runs");
    assert.ok(world.program?.errors.join("").includes('loading the page of the window "main" again'));
    assert.equal(await world.clipboard(), kept, "the kept words are still on the clipboard");

    // The helper finishes the dictation the dead page had started (its words reach a bar that no
    // longer records), then the bar talks as before: hotkeys, talk events and dictation are back.
    await world.cueWords();
    await waitFor("the helper to say the earlier talk's words", async () => (await world.helperMarks("words")).length === 2);
    await rm(world.cueFile);
    assert.equal(await window.text(), "", "the words of the talk the page died in were not typed");
    await talkInto(world, window);
    await world.cueWords();
    const typed = await waitFor("the words in the text window", async () => {
      const text = await window.text();
      return text === TYPED ? text : null;
    }, { timeoutMs: 20000 });
    assert.equal(typed, TYPED);
    assert.deepEqual(
      (await world.helperLog()).filter((line) => line === "launch"),
      ["launch"],
      "the dictation helper that the program holds ran on",
    );
  });
});

test("a page that keeps ending ends the program with the fatal sentence", async () => {
  await inWorld({ words: WORDS }, async (world) => {
    await world.startProgram();
    /** @type {{pid: number, start: string} | null} */
    let previous = null;
    for (let reload = 1; reload <= 3; reload++) {
      const current = await pageProcess(world, previous);
      await kill(current);
      previous = current;
      // Each time the page is loaded whole before its process is killed again.
      await waitFor(`the page loaded again (${reload})`, () => reloadsDone(world) === reload, { timeoutMs: 20000 });
    }
    // The fourth end within the minute: no reload, the program ends.
    const last = await pageProcess(world, previous);
    await kill(last);
    const program = /** @type {NonNullable<typeof world.program>} */ (world.program);
    await Promise.race([
      program.exited,
      waitFor("the program to end", () => false, { timeoutMs: 20000 }),
    ]);
    assert.equal(program.exitCode, 101);
    const errors = program.errors.join("");
    assert.equal((errors.match(/loading the page of the window "main" again/g) ?? []).length, 3);
    assert.ok(errors.includes(`${FATAL}\n`), errors);
  });
});
