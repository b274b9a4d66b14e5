// The whole Linux program at rest: its process tree (the program, the web view's processes, the
// dictation helper) on a virtual display of its own, with openbox as the window manager and with
// none. After a settling time (30 s) it reads the CPU time every thread of the tree spends over a
// measuring time (30 s; /proc/<pid>/task/<tid>/schedstat, in nanoseconds) and the tree's memory
// (the sum of Pss of /proc/<pid>/smaps_rollup, the median of six readings). Then, on a display of
// its own, a bare WebKitGTK window showing the same page files
// (build/linux/bench/reference/reference_page_view) is read the same way. Pss also divides the
// pages of shared libraries with every other process that maps them, so other programs running
// WebKitGTK on the machine lower both figures.
// Goals: under 0.2 % of one core for the tree with and without a window manager, and at most
// 30 MB more memory than the bare window.
//   QM_IDLE_SETTLE_S, QM_IDLE_MEASURE_S: other times, in seconds.

import { spawn } from "node:child_process";
import { readFile, readdir } from "node:fs/promises";
import path from "node:path";
import { BUILD, ProgramWorld, descendantsOf, sleep, waitFor } from "../tests/e2e/support/world.js";
import { benchLine } from "./bench_line.mjs";

const SETTLE_S = Number(process.env.QM_IDLE_SETTLE_S ?? 30);
const MEASURE_S = Number(process.env.QM_IDLE_MEASURE_S ?? 30);
const CPU_GOAL_PERCENT = 0.2;
const MEMORY_GOAL_MB = 30;
const REFERENCE = path.join(BUILD, "bench/reference/reference_page_view");

/** @type {Set<import("node:child_process").ChildProcess>} */
const started = new Set();
process.on("exit", () => {
  for (const child of started) {
    try {
      if (child.pid !== undefined) process.kill(-child.pid, "SIGKILL");
    } catch {
      // Already gone.
    }
  }
});

/**
 * Starts a program in a process group of its own.
 * @param {string} program
 * @param {string[]} args
 * @param {NodeJS.ProcessEnv} env
 * @param {import("node:child_process").StdioOptions} stdio
 */
function start(program, args, env, stdio = ["ignore", "ignore", "ignore"]) {
  const child = spawn(program, args, { env, stdio, detached: true });
  started.add(child);
  return child;
}

/** @param {import("node:child_process").ChildProcess} child */
async function end(child) {
  if (child.pid === undefined || child.exitCode !== null) return;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    return;
  }
  await Promise.race([exited, sleep(3000)]);
  try {
    process.kill(-child.pid, "SIGKILL");
  } catch {
    // Ended by SIGTERM.
  }
  started.delete(child);
}

/**
 * A virtual display of its own; with a window manager when asked.
 * @param {boolean} windowManager
 */
async function startDisplay(windowManager) {
  const xvfb = start("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], process.env, [
    "ignore",
    "ignore",
    "ignore",
    "pipe",
  ]);
  const number = await new Promise((resolve, reject) => {
    let text = "";
    const pipe = /** @type {import("node:stream").Readable} */ (xvfb.stdio[3]);
    pipe.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.trim());
    });
    xvfb.once("exit", () => reject(new Error("Xvfb ended before it named its display.")));
  });
  const display = `:${number}`;
  /** @type {import("node:child_process").ChildProcess[]} */
  const processes = [xvfb];
  if (windowManager) {
    const env = { ...process.env, DISPLAY: display };
    processes.unshift(start("openbox", ["--sm-disable"], env));
    await waitFor("openbox to manage the display", async () => {
      const { stdout } = await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], env);
      return stdout.includes("window id");
    }, { timeoutMs: 20000, everyMs: 100 });
  }
  return { display, processes };
}

/**
 * @param {string} program
 * @param {string[]} args
 * @param {NodeJS.ProcessEnv} env
 * @returns {Promise<{stdout: string}>}
 */
function run(program, args, env) {
  return new Promise((resolve) => {
    const child = spawn(program, args, { env, stdio: ["ignore", "pipe", "ignore"] });
    let stdout = "";
    child.stdout.on("data", (chunk) => (stdout += chunk));
    child.on("close", () => resolve({ stdout }));
    child.on("error", () => resolve({ stdout: "" }));
  });
}

/** @param {string} file */
async function readText(file) {
  try {
    return await readFile(file, "utf8");
  } catch {
    return "";
  }
}

/**
 * The CPU time of every thread of the tree so far, in nanoseconds, by "pid/tid", with names.
 * @param {number[]} pids
 */
async function threadTimes(pids) {
  /** @type {Map<string, {ns: number, name: string}>} */
  const times = new Map();
  for (const pid of pids) {
    const program = (await readText(`/proc/${pid}/comm`)).trim();
    const tasks = await readdir(`/proc/${pid}/task`).catch(() => []);
    for (const tid of tasks) {
      const schedstat = await readText(`/proc/${pid}/task/${tid}/schedstat`);
      if (schedstat === "") continue;
      const thread = (await readText(`/proc/${pid}/task/${tid}/comm`)).trim();
      const main = tid === String(pid) ? " (main)" : "";
      times.set(`${pid}/${tid}`, { ns: Number(schedstat.split(" ")[0]), name: `${program}: ${thread}${main}` });
    }
  }
  return times;
}

/** @param {number[]} pids the tree's memory, in MB (Pss) */
async function treeMemory(pids) {
  let kilobytes = 0;
  for (const pid of pids) {
    const rollup = await readText(`/proc/${pid}/smaps_rollup`);
    const match = /^Pss:\s+(\d+) kB/m.exec(rollup);
    if (match) kilobytes += Number(match[1]);
  }
  return kilobytes / 1024;
}

/** @param {number} root */
async function tree(root) {
  return [root, ...(await descendantsOf(root)).map((entry) => entry.pid)];
}

/**
 * Settles, then measures the tree under `root`.
 * @param {number} root
 * @param {number} startedAt
 */
async function measure(root, startedAt) {
  await sleep(Math.max(0, startedAt + SETTLE_S * 1000 - Date.now()));
  const pids = await tree(root);
  const before = await threadTimes(pids);
  const from = process.hrtime.bigint();
  // The memory, read six times over the measuring time: its median (the web view's collections
  // move it by tens of megabytes).
  /** @type {number[]} */
  const memories = [];
  for (let sample = 0; sample < 6; sample++) {
    await sleep((MEASURE_S * 1000) / 6);
    memories.push(await treeMemory(await tree(root)));
  }
  const after = await threadTimes(await tree(root));
  const wallNs = Number(process.hrtime.bigint() - from);
  /** @type {Map<string, number>} */
  const byThread = new Map();
  let totalNs = 0;
  for (const [key, { ns, name }] of after) {
    const spent = ns - (before.get(key)?.ns ?? 0);
    totalNs += spent;
    byThread.set(name, (byThread.get(name) ?? 0) + spent);
  }
  memories.sort((a, b) => a - b);
  const memory = (memories[2] + memories[3]) / 2;
  const threads = [...byThread].sort((a, b) => b[1] - a[1]).slice(0, 8);
  return {
    percent: (100 * totalNs) / wallNs,
    memory,
    processes: pids.length,
    threads: threads.map(([name, ns]) => `${name} ${((100 * ns) / wallNs).toFixed(3)} %`),
  };
}

/** @param {boolean} windowManager */
async function program(windowManager) {
  const screen = await startDisplay(windowManager);
  const world = await ProgramWorld.create({ words: "", env: { DISPLAY: screen.display } });
  try {
    const startedAt = Date.now();
    await world.startProgram();
    const pid = world.program?.child.pid;
    if (pid === undefined) throw new Error("The program did not start.");
    return await measure(pid, startedAt);
  } finally {
    await world.close();
    for (const child of screen.processes) await end(child);
  }
}

/** @param {boolean} windowManager */
async function reference(windowManager) {
  const screen = await startDisplay(windowManager);
  const world = await ProgramWorld.create({ words: "" });
  try {
    const env = { ...world.env, DISPLAY: screen.display };
    const startedAt = Date.now();
    const view = start(REFERENCE, [], env, ["ignore", "pipe", "ignore"]);
    await new Promise((resolve, reject) => {
      view.stdout?.on("data", (chunk) => String(chunk).includes("ready") && resolve(undefined));
      view.once("exit", () => reject(new Error("The reference page view ended before its page loaded.")));
    });
    if (view.pid === undefined) throw new Error("The reference page view did not start.");
    const figures = await measure(view.pid, startedAt);
    await end(view);
    return figures;
  } finally {
    await world.close();
    for (const child of screen.processes) await end(child);
  }
}

/**
 * @param {string} what
 * @param {{percent: number, memory: number, processes: number, threads: string[]}} figures
 */
function show(what, figures) {
  console.log(`  ${what}: ${figures.percent.toFixed(3)} % of one core, ${figures.memory.toFixed(1)} MB (Pss, ${figures.processes} processes)`);
  console.log(`    busiest threads: ${figures.threads.join(", ")}`);
}

async function main() {
  console.log(`idle_program: the process tree ${SETTLE_S} s after start, over ${MEASURE_S} s (a busy machine inflates these figures)`);
  /** @type {{windowManager: boolean, label: string, tag: string}[]} */
  const setups = [
    { windowManager: true, label: "with openbox", tag: "openbox" },
    { windowManager: false, label: "without a window manager", tag: "no_wm" },
  ];
  for (const { windowManager, label, tag } of setups) {
    // One after the other: run side by side, the two would share the pages of their libraries,
    // and Pss divides shared pages among the processes that map them.
    const ours = await program(windowManager);
    const bare = await reference(windowManager);
    console.log(` ${label}:`);
    show("program", ours);
    show("bare web view", bare);
    const extra = ours.memory - bare.memory;
    console.log(`  memory beyond the bare web view: ${extra.toFixed(1)} MB (goal: at most ${MEMORY_GOAL_MB} MB)`);
    console.log(`  CPU (goal: under ${CPU_GOAL_PERCENT} % of one core): ${ours.percent < CPU_GOAL_PERCENT ? "met" : "NOT met"}`);
    if (bare.percent >= CPU_GOAL_PERCENT) {
      console.log(`  (the bare web view alone takes ${bare.percent.toFixed(3)} %, not under the goal either)`);
    }
    console.log(benchLine(`idle_cpu_${tag}`, ours.percent, "%core", `<${CPU_GOAL_PERCENT}`, ours.percent < CPU_GOAL_PERCENT));
    console.log(benchLine(`idle_cpu_bare_view_${tag}`, bare.percent, "%core"));
    console.log(benchLine(`idle_memory_${tag}`, ours.memory, "MB"));
    console.log(benchLine(`idle_memory_bare_view_${tag}`, bare.memory, "MB"));
    console.log(benchLine(`idle_memory_extra_${tag}`, extra, "MB", `<=${MEMORY_GOAL_MB}`, extra <= MEMORY_GOAL_MB));
  }
}

main().catch((error) => {
  console.error(error instanceof Error ? error.message : error);
  process.exitCode = 1;
});
