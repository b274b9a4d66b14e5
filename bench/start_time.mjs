// The program's start beside a bare web view's: the time from process start to the page's first
// message to the native side, for the whole Linux program (build/linux) and for a bare WebKitGTK
// window showing the same page files from a scheme of the same kind
// (build/linux/bench/reference/reference_page_view --first-message), started in turn on the
// display of DISPLAY, the median of each. The clock starts just before each process is spawned.
// Both processes get bench/start_marks.cpp preloaded, which notes each step of the start (the
// libraries loaded, GTK ready, the page scheme registered, the page requested, the page files
// served, the first message) without a change to either program, so the same hook times both;
// the median of each step is printed as a timeline.
// Goal: the program takes at most 1.3 times the bare window's time.
//   QM_START_RUNS: starts of each (10 unless told; one more of each first, to warm the caches).

import { spawn } from "node:child_process";
import { readFile, rm } from "node:fs/promises";
import path from "node:path";
import { BUILD, ProgramWorld, sleep, waitFor } from "../tests/e2e/support/world.js";
import { benchLine } from "./bench_line.mjs";

const RUNS = Number(process.env.QM_START_RUNS ?? 10);
const GOAL_RATIO = 1.3;
const REFERENCE = path.join(BUILD, "bench/reference/reference_page_view");
const MARKS_LIBRARY = path.join(BUILD, "bench/reference/start_marks.so");

/** The steps of a start, in their order, as the timeline shows them. */
const STEPS = [
  ["loaded", "libraries loaded"],
  ["gtk-ready", "GTK ready"],
  ["scheme-ready", "page scheme registered"],
  ["page-requested", "page requested"],
  ["first-file", "first page file served"],
  ["last-file", "last page file served"],
  ["first-message", "page's first message"],
];

/**
 * The steps the marks file holds, in milliseconds after `startedNs`: each step's first note,
 * except the page scheme (the last scheme registered before the page is requested) and the last
 * page file served.
 * @param {string} text
 * @param {bigint} startedNs
 * @returns {Record<string, number>}
 */
function stepsOf(text, startedNs) {
  /** @type {Record<string, number>} */
  const steps = {};
  const since = (/** @type {string} */ ns) => Number(BigInt(ns) - startedNs) / 1e6;
  for (const line of text.split("\n")) {
    const [step, ns] = line.split(" ");
    if (ns === undefined) continue;
    if (step === "file-served") {
      steps["first-file"] ??= since(ns);
      steps["last-file"] = since(ns);
    } else if (step === "scheme-ready") {
      if (steps["page-requested"] === undefined) steps[step] = since(ns);
    } else {
      steps[step] ??= since(ns);
    }
  }
  return steps;
}

/**
 * Waits for the marks file to note the first message; its steps.
 * @param {string} file
 * @param {bigint} startedNs
 * @param {() => string | null} ended why the process ended, if it has
 */
async function firstMessage(file, startedNs, ended) {
  let text = "";
  await waitFor(
    "the page's first message",
    async () => {
      const why = ended();
      if (why !== null) throw new Error(why);
      text = await readFile(file, "utf8").catch(() => "");
      return text.includes("\nfirst-message ");
    },
    { timeoutMs: 30000, everyMs: 10 },
  );
  return stepsOf(text, startedNs);
}

/**
 * One start of the whole program; its steps.
 * @param {ProgramWorld} world
 * @param {string} marks
 */
async function startProgram(world, marks) {
  await rm(marks, { force: true });
  world.extraEnv = { LD_PRELOAD: MARKS_LIBRARY, QM_START_MARKS: marks };
  const startedNs = process.hrtime.bigint();
  const started = world.startProgram();
  const program = /** @type {NonNullable<ProgramWorld["program"]>} */ (world.program);
  try {
    const steps = await firstMessage(marks, startedNs, () =>
      program.exitCode === null ? null : `The program ended (${program.exitCode}): ${program.errors.join("")}`,
    );
    // Its start is whole once its page has started the dictation helper.
    await started;
    return steps;
  } finally {
    await program.end();
    world.processes.splice(world.processes.indexOf(program), 1);
  }
}

/**
 * One start of the bare web view; its steps.
 * @param {NodeJS.ProcessEnv} env
 * @param {string} marks
 */
async function startReference(env, marks) {
  await rm(marks, { force: true });
  const startedNs = process.hrtime.bigint();
  const child = spawn(REFERENCE, ["--first-message"], {
    env: { ...env, LD_PRELOAD: MARKS_LIBRARY, QM_START_MARKS: marks },
    stdio: ["ignore", "ignore", "pipe"],
    detached: true,
  });
  let errors = "";
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (/** @type {string} */ chunk) => (errors += chunk));
  /** @type {number | null} */
  let exitCode = null;
  const exited = new Promise((resolve) => child.once("exit", (code) => resolve((exitCode = code ?? 128))));
  try {
    return await firstMessage(marks, startedNs, () =>
      exitCode === null ? null : `The bare web view ended (${exitCode}): ${errors}`,
    );
  } finally {
    if (exitCode === null && child.pid !== undefined) {
      process.kill(-child.pid, "SIGKILL");
      await exited;
    }
  }
}

/** @param {number[]} values */
function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/** @param {Record<string, number>[]} runs the median of each step */
function medianSteps(runs) {
  /** @type {Record<string, number>} */
  const steps = {};
  for (const [step] of STEPS) {
    const values = runs.map((run) => run[step]).filter((value) => value !== undefined);
    if (values.length > 0) steps[step] = median(values);
  }
  return steps;
}

async function main() {
  if (!process.env.DISPLAY) throw new Error("The start benchmark needs a display (DISPLAY).");
  const world = await ProgramWorld.create({ words: "" });
  try {
    const programMarks = path.join(world.folder, "program-marks");
    const referenceMarks = path.join(world.folder, "reference-marks");
    /** @type {Record<string, number>[]} */
    const program = [];
    /** @type {Record<string, number>[]} */
    const reference = [];
    // Warm-up starts, then starts in turn; which goes first alternates.
    await startProgram(world, programMarks);
    await startReference(world.env, referenceMarks);
    for (let run = 0; run < RUNS; run++) {
      if (run % 2 === 0) {
        program.push(await startProgram(world, programMarks));
        reference.push(await startReference(world.env, referenceMarks));
      } else {
        reference.push(await startReference(world.env, referenceMarks));
        program.push(await startProgram(world, programMarks));
      }
      // The machine settles from the processes just ended.
      await sleep(200);
    }
    const ours = medianSteps(program);
    const bare = medianSteps(reference);
    const ourFirst = median(program.map((steps) => steps["first-message"]));
    const bareFirst = median(reference.map((steps) => steps["first-message"]));
    const ratio = ourFirst / bareFirst;
    console.log(`process start to the page's first message, median of ${RUNS} starts each (ms after spawn):`);
    console.log(`  ${"step".padEnd(26)} ${"program".padStart(9)} ${"bare view".padStart(9)}`);
    for (const [step, name] of STEPS) {
      const shown = (/** @type {number | undefined} */ ms) => (ms === undefined ? "-" : ms.toFixed(1)).padStart(9);
      console.log(`  ${name.padEnd(26)} ${shown(ours[step])} ${shown(bare[step])}`);
    }
    console.log(`  each start, program:   ${program.map((steps) => steps["first-message"].toFixed(0)).join(" ")}`);
    console.log(`  each start, bare view: ${reference.map((steps) => steps["first-message"].toFixed(0)).join(" ")}`);
    console.log(`  program / bare view ${ratio.toFixed(2)}x (goal: at most ${GOAL_RATIO}x) ${ratio <= GOAL_RATIO ? "met" : "NOT MET"}`);
    console.log(benchLine("start_first_message_program", ourFirst, "ms"));
    console.log(benchLine("start_first_message_bare_view", bareFirst, "ms"));
    console.log(benchLine("start_program_per_bare_view", ratio, "x", `<=${GOAL_RATIO}`, ratio <= GOAL_RATIO));
  } finally {
    await world.close();
  }
}

await main();
