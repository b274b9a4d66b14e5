// The README's ./scripts/run as a new user starts it without a display: the program runs on a
// virtual display of the script's own; when the program ends, the script ends with the program's
// exit code and the virtual display ends with it.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";

import { ROOT, descendantsOf, ownFolders, stillRuns, waitFor } from "./support/world.js";

/** @param {number} pid */
async function commandOf(pid) {
  return (await readFile(`/proc/${pid}/comm`, "utf8").catch(() => "")).trim();
}

test("the run script ends its virtual display with the program and answers its exit code", async () => {
  const folder = await mkdtemp(path.join(tmpdir(), "quillomead-run-"));
  /** @type {NodeJS.ProcessEnv} */
  const env = {
    ...process.env,
    ...(await ownFolders(folder)),
    NO_AT_BRIDGE: "1",
  };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const script = spawn(path.join(ROOT, "scripts/run"), [], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  let output = "";
  script.stdout?.on("data", (chunk) => (output += chunk));
  script.stderr?.on("data", (chunk) => (output += chunk));
  /** @type {Promise<number | null>} */
  const exited = new Promise((resolve) => script.on("exit", (code) => resolve(code)));
  const scriptPid = /** @type {number} */ (script.pid);
  /** @type {{pid: number, start: string}[]} */
  let started = [];
  try {
    const stateFile = path.join(folder, "local", "Quillomead", "talk-state.json");
    const isSetUp = async () => readFile(stateFile).then(() => true, () => false);
    await waitFor("the program to be set up (its talk-state file)", isSetUp, {
      timeoutMs: 180000,
      everyMs: 100,
      diagnose: async () => output,
    });
    started = await descendantsOf(scriptPid);
    /** @type {Record<string, {pid: number, start: string}>} */
    const byName = {};
    for (const child of started) byName[await commandOf(child.pid)] = child;
    assert.ok(byName.Xvfb, `no virtual display among the script's processes:\n${output}`);
    // The program runs under the script (or in its place, when the script hands over to it).
    const program = byName.quillomead?.pid ?? ((await commandOf(scriptPid)) === "quillomead" ? scriptPid : 0);
    assert.ok(program > 0, `no program among the script's processes:\n${output}`);

    process.kill(program, "SIGTERM");
    const stillRunning = new Promise((resolve) => setTimeout(() => resolve("still running"), 20000).unref());
    const code = await Promise.race([exited, stillRunning]);
    assert.equal(code, 128 + 15, `the script's exit code is the program's (ended by SIGTERM):\n${output}`);
    const xvfb = byName.Xvfb;
    await waitFor("the virtual display to end", async () => !(await stillRuns(xvfb)), { timeoutMs: 5000 });
  } finally {
    try {
      process.kill(-scriptPid, "SIGKILL");
    } catch {
      // The script's group has ended.
    }
    for (const descendant of started) {
      try {
        if (await stillRuns(descendant)) process.kill(descendant.pid, "SIGKILL");
      } catch {
        // Gone meanwhile.
      }
    }
    await rm(folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  }
});
