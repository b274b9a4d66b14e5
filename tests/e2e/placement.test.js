// The bar's window on a desktop of two monitors at scale 2 with a window manager and no
// compositor: the real program on a virtual display of its own (two Xinerama screens of
// different sizes, openbox, GDK_SCALE=2). Started folded, the mini microphone goes to its
// stored place, where it sticks out of both monitors: the check of its place pulls it into the
// work area of the one it overlaps more. With no compositor the window is cut to the drawn
// microphone.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { ProgramWorld, sleep, waitFor } from "./support/world.js";

const run = promisify(execFile);

// Xvfb puts both screens at (0, 0): 1280 × 1024 and 1600 × 900 make a display of 1600 × 1024.
const SCREENS = ["-screen", "0", "1280x1024x24", "-screen", "1", "1600x900x24"];
const SCALE = 2;
// The mini microphone's window: 44 px and 14 px on each side, in physical pixels.
const MINI_SIDE = (44 + 2 * 14) * SCALE;

/**
 * A process in a process group of its own, ended with its group.
 * @param {string} program
 * @param {string[]} args
 * @param {NodeJS.ProcessEnv} env
 * @param {import("node:child_process").StdioOptions} [stdio]
 */
function startGroup(program, args, env, stdio = "ignore") {
  const child = spawn(program, args, { env, stdio, detached: true });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  return {
    child,
    async end() {
      if (child.pid === undefined || child.exitCode !== null) return;
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {
        return;
      }
      const ended = await Promise.race([exited.then(() => true), sleep(5000).then(() => false)]);
      if (!ended) {
        try {
          process.kill(-child.pid, "SIGKILL");
        } catch {
          // Gone meanwhile.
        }
        await exited;
      }
    },
  };
}

/** A virtual display of two Xinerama screens with openbox on it. */
async function twoMonitorDesktop() {
  const folder = await mkdtemp(path.join(tmpdir(), "quillomead-desktop-"));
  const displayFile = path.join(folder, "display");
  const xvfb = startGroup(
    "sh",
    ["-c", `exec Xvfb -displayfd 3 +xinerama ${SCREENS.join(" ")} -nolisten tcp 3>"${displayFile}"`],
    process.env,
  );
  /** @type {ReturnType<typeof startGroup> | null} */
  let openbox = null;
  const end = async () => {
    await openbox?.end();
    await xvfb.end();
    await rm(folder, { recursive: true, force: true });
  };
  try {
    const number = await waitFor("the virtual display's number", async () => {
      const text = await readFile(displayFile, "utf8").catch(() => "");
      return /^\d+\n/.test(text) ? text.trim() : null;
    });
    const env = { ...process.env, DISPLAY: `:${number}` };
    openbox = startGroup("openbox", ["--sm-disable"], env);
    await waitFor("openbox to manage the display", async () => {
      const { stdout } = await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env }).catch(
        () => ({ stdout: "" }),
      );
      return /window id # 0x/.test(stdout);
    });
    return { display: `:${number}`, end };
  } catch (error) {
    await end();
    throw error;
  }
}

/**
 * The window's place and size as the X server has them (physical pixels), and the extents of
 * its bounding shape.
 * @param {NodeJS.ProcessEnv} env
 * @param {string} window
 */
async function geometry(env, window) {
  const { stdout } = await run("xwininfo", ["-id", window, "-shape"], { env, timeout: 5000 });
  const number = (/** @type {string} */ label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)?.[1]);
  const shape = /Window shape extents:\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/.exec(stdout);
  return {
    text: stdout,
    x: number("Absolute upper-left X"),
    y: number("Absolute upper-left Y"),
    width: number("Width"),
    height: number("Height"),
    shape: shape ? shape.slice(1).map(Number) : null,
  };
}

test("folded on two monitors at scale 2: the microphone is pulled into the monitor it overlaps more and cut to its circle", async () => {
  const desktop = await twoMonitorDesktop();
  /** @type {ProgramWorld | null} */
  let world = null;
  try {
    world = await ProgramWorld.create({
      words: "unused",
      wordsAfterMs: 0,
      storage: { "quillomead-mini-state": { mini: true, miniPos: { x: 1200, y: 850 } } },
      env: { DISPLAY: desktop.display, GDK_SCALE: String(SCALE) },
    });
    const env = world.env;
    await world.startProgram();
    const window = await world.barWindow();
    // At (1200, 850) it overlaps the 1280 × 1024 monitor by 80 × 144 px and the 1600 × 900 one
    // by 144 × 50 px: it goes to the first one's right edge, and stays at its height.
    const expected = { x: 1280 - MINI_SIDE, y: 850, width: MINI_SIDE, height: MINI_SIDE };
    let seen = await geometry(env, window);
    await waitFor(
      "the mini microphone inside the work area it overlaps more",
      async () => {
        seen = await geometry(env, window);
        return (
          seen.x === expected.x &&
          seen.y === expected.y &&
          seen.width === expected.width &&
          seen.height === expected.height
        );
      },
      { timeoutMs: 20000, diagnose: async () => JSON.stringify(seen) },
    );
    // No compositor: the window is cut to the drawn microphone (its 14 px margin left out).
    const inset = 14 * SCALE;
    const side = 44 * SCALE;
    await waitFor(
      "the window's shape around the microphone",
      async () => {
        seen = await geometry(env, window);
        return JSON.stringify(seen.shape) === JSON.stringify([side, side, inset, inset]);
      },
      { timeoutMs: 10000, diagnose: async () => JSON.stringify(seen) },
    );
    assert.deepEqual(seen.shape, [side, side, inset, inset]);
  } catch (error) {
    if (error instanceof Error && world) error.message += `\n${await world.diagnosis()}`;
    throw error;
  } finally {
    await world?.close();
    await desktop.end();
  }
});
