// The whole Linux program on the test display, in a folder of its own: the program beside the
// scripted stand-in dictation helper, a text window of another program to talk into, the talk
// events tool, and what the run leaves behind (press log, helper log, talk state, clipboard).
// Every wait is bounded and says what it waited for; every process started here is ended.

import { execFile, spawn } from "node:child_process";
import { chmod, copyFile, mkdir, mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const run = promisify(execFile);

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const BUILD = process.env.QM_BUILD_DIR ?? path.join(ROOT, "build/linux");
export const ARTIFACTS = path.join(ROOT, "test-artifacts");

export const programs = {
  quillomead: path.join(BUILD, "src/platform/linux/quillomead"),
  talkTool: path.join(BUILD, "src/platform/linux/quillomead-talk"),
  textWindow: path.join(BUILD, "tests/platform/linux/desktop/text_window"),
  standIn: path.join(BUILD, "tests/stand_ins/dictation_helper/qm_stand_in_dictation_helper"),
  fixtureProgram: path.join(BUILD, "tests/chat_automation/quillomead-fixture"),
  piperStandIn: path.join(BUILD, "tests/stand_ins/piper/qm_stand_in_piper"),
};

const HELPER_NAME = "WindowsDictation";

/**
 * The variables that name a program's folders, each with its folder's name under a test's own
 * folder: the temporary folder, the runtime folder (talk events, lock), the data, configuration,
 * cache and state folders and the user folder. No program a test starts writes into the user's
 * folders or the shared temporary folder.
 */
const OWN_FOLDERS = {
  TMPDIR: "tmp",
  XDG_RUNTIME_DIR: "run",
  LOCALAPPDATA: "local",
  APPDATA: "roaming",
  XDG_DATA_HOME: "xdg-data",
  XDG_CONFIG_HOME: "xdg-config",
  XDG_CACHE_HOME: "xdg-cache",
  XDG_STATE_HOME: "xdg-state",
  USERPROFILE: "user",
};

/**
 * Makes the folders of OWN_FOLDERS under `folder` (the runtime folder private, as the system's
 * is) and answers the variables that point into them.
 * @param {string} folder
 * @returns {Promise<Record<string, string>>}
 */
export async function ownFolders(folder) {
  /** @type {Record<string, string>} */
  const variables = {};
  for (const [name, below] of Object.entries(OWN_FOLDERS)) {
    variables[name] = path.join(folder, below);
    await mkdir(variables[name], { recursive: true });
  }
  await chmod(variables.XDG_RUNTIME_DIR, 0o700);
  return variables;
}
const SETTINGS_KEY = "vessimoran-voice-settings-v2:Primary Reader";

/**
 * Sends a signal to every process of the group that `pid` leads; a group that is gone is fine.
 * @param {number} pid
 * @param {NodeJS.Signals} signal
 */
function signalGroup(pid, signal) {
  try {
    process.kill(-pid, signal);
  } catch {
    // Nothing of the group is left.
  }
}

/** @type {Set<import("node:child_process").ChildProcess>} */
const running = new Set();
// A test that fails hard still leaves no process behind.
process.on("exit", () => {
  for (const child of running) if (child.pid !== undefined) signalGroup(child.pid, "SIGKILL");
});

/** @param {number} ms */
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Polls `read` until it answers something truthy, and answers that.
 * @template T
 * @param {string} what what is waited for, for the failure message
 * @param {() => Promise<T> | T} read
 * @param {{timeoutMs?: number, everyMs?: number, diagnose?: () => Promise<string>}} [options]
 * @returns {Promise<NonNullable<T>>}
 */
export async function waitFor(what, read, { timeoutMs = 15000, everyMs = 20, diagnose } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (value) return /** @type {NonNullable<T>} */ (value);
    if (Date.now() >= deadline) {
      const details = diagnose ? `\n${await diagnose()}` : "";
      throw new Error(`Timed out after ${timeoutMs} ms waiting for ${what}.${details}`);
    }
    await sleep(everyMs);
  }
}

/** @param {string} file */
async function readText(file) {
  try {
    return await readFile(file, "utf8");
  } catch {
    return "";
  }
}

/** @param {string} text lines ended by LF or CR LF (the press log's) */
function lines(text) {
  return text.split(/\r?\n/).filter((line) => line !== "");
}

/**
 * The processes that `pid` started and theirs in turn (the web view's own processes, the
 * dictation helper), as {pid, start} with the start time that tells a process from a later one
 * with the same id.
 * @param {number} pid
 */
export async function descendantsOf(pid) {
  /** @type {Map<number, {parent: number, start: string}>} */
  const all = new Map();
  for (const entry of await readdir("/proc").catch(() => [])) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readText(`/proc/${entry}/stat`);
    // The fields after the command's closing parenthesis: state, parent, ...; the start is 22nd.
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    if (fields.length > 19) all.set(Number(entry), { parent: Number(fields[1]), start: fields[19] });
  }
  /** @type {{pid: number, start: string}[]} */
  const found = [];
  const parents = [pid];
  while (parents.length > 0) {
    const parent = parents.pop();
    for (const [child, info] of all) {
      if (info.parent !== parent) continue;
      found.push({ pid: child, start: info.start });
      parents.push(child);
    }
  }
  return found;
}

/**
 * Whether the process still runs (and is the same one).
 * @param {{pid: number, start: string}} descendant
 */
export async function stillRuns({ pid, start }) {
  const stat = await readText(`/proc/${pid}/stat`);
  if (stat === "") return false;
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return fields[19] === start && fields[0] !== "Z";
}

/**
 * The web view's page processes among the processes that `pid` started.
 * @param {number} pid
 */
export async function webProcessesOf(pid) {
  /** @type {{pid: number, start: string}[]} */
  const found = [];
  for (const descendant of await descendantsOf(pid)) {
    const command = await readText(`/proc/${descendant.pid}/cmdline`);
    if (path.basename(command.split("\0")[0]) === "WebKitWebProcess" && (await stillRuns(descendant))) {
      found.push(descendant);
    }
  }
  return found;
}

/**
 * A child process in a process group of its own (with what it starts there), whose standard
 * output is read line by line.
 */
class LineProcess {
  /**
   * @param {string} program
   * @param {string[]} args
   * @param {NodeJS.ProcessEnv} env
   * @param {string} logFile where its standard error goes
   */
  constructor(program, args, env, logFile) {
    this.name = path.basename(program);
    this.child = spawn(program, args, { env, stdio: ["pipe", "pipe", "pipe"], detached: true });
    running.add(this.child);
    /** @type {string[]} */
    this.lines = [];
    /** @type {(() => void)[]} */
    this.waiters = [];
    let partial = "";
    this.child.stdout?.setEncoding("utf8");
    this.child.stdout?.on("data", (/** @type {string} */ chunk) => {
      partial += chunk;
      const parts = partial.split("\n");
      partial = parts.pop() ?? "";
      this.lines.push(...parts);
      for (const wake of this.waiters.splice(0)) wake();
    });
    /** @type {string[]} */
    this.errors = [];
    this.child.stderr?.setEncoding("utf8");
    this.child.stderr?.on("data", (/** @type {string} */ chunk) => {
      this.errors.push(chunk);
      void writeFile(logFile, chunk, { flag: "a" }).catch(() => {});
    });
    /** @type {number | null} */
    this.exitCode = null;
    this.exited = new Promise((resolve) => {
      this.child.on("exit", (code, signal) => {
        running.delete(this.child);
        this.exitCode = code ?? (signal ? 128 : -1);
        for (const wake of this.waiters.splice(0)) wake();
        resolve(undefined);
      });
      this.child.on("error", (error) => {
        running.delete(this.child);
        this.errors.push(String(error));
        this.exitCode = -1;
        resolve(undefined);
      });
    });
    this.child.stdin?.on("error", () => {});
  }

  /**
   * The next line of its output.
   * @param {string} what
   * @param {number} [timeoutMs]
   */
  async nextLine(what, timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    while (this.lines.length === 0) {
      if (this.exitCode !== null) {
        throw new Error(`${this.name} ended (${this.exitCode}) before ${what}: ${this.errors.join("")}`);
      }
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`Timed out after ${timeoutMs} ms waiting for ${what} from ${this.name}.`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => {
          clearTimeout(timer);
          resolve(undefined);
        });
      });
    }
    return /** @type {string} */ (this.lines.shift());
  }

  /** @param {string} line */
  send(line) {
    this.child.stdin?.write(`${line}\n`);
  }

  /**
   * Ends it and its process group: first politely, then for sure; answers once it and the
   * processes it started have ended.
   */
  async end() {
    const pid = this.child.pid;
    if (pid === undefined) return;
    const started = await descendantsOf(pid);
    if (this.exitCode === null) {
      signalGroup(pid, "SIGTERM");
      const ended = await Promise.race([this.exited.then(() => true), sleep(5000).then(() => false)]);
      if (!ended) {
        signalGroup(pid, "SIGKILL");
        await this.exited;
      }
    }
    // What is left of its group (the web view's processes) goes with it.
    signalGroup(pid, "SIGKILL");
    // Those it started in groups of their own (the dictation helper) end once it is gone; those
    // that do not within 5 s are ended here.
    const deadline = Date.now() + 5000;
    for (const descendant of started) {
      while ((await stillRuns(descendant)) && Date.now() < deadline) await sleep(20);
      if (await stillRuns(descendant)) {
        try {
          process.kill(descendant.pid, "SIGKILL");
        } catch {
          // Gone meanwhile.
        }
      }
    }
  }
}

/** A window of another program with one text box (tests/platform/linux/desktop/text_window.c). */
export class TextWindow {
  /** @param {LineProcess} process */
  constructor(process) {
    this.process = process;
    this.id = 0;
  }

  async ready() {
    const line = await this.process.nextLine("its ready line");
    const match = /^ready (\d+) (\d+)$/.exec(line);
    if (!match) throw new Error(`The text window said "${line}" instead of its ready line.`);
    this.id = Number(match[1]);
  }

  /** The box's text. */
  async text() {
    this.process.send("text");
    const line = await this.process.nextLine("the text of its box");
    return line === "-" ? "" : Buffer.from(line, "hex").toString("utf8");
  }

  /** Takes the keyboard focus, as a click into its box would. */
  async focus() {
    this.process.send("focus");
    const line = await this.process.nextLine("its answer to focus");
    if (line !== "ok") throw new Error(`The text window answered "${line}" to focus.`);
  }

  /**
   * The key symbols of the key presses the window got since the last call (once every key event
   * sent to it before is in).
   * @returns {Promise<string[]>}
   */
  async presses() {
    this.process.send("presses");
    const line = await this.process.nextLine("the keys pressed in it");
    return line === "-" ? [] : line.split(" ");
  }

  async clear() {
    this.process.send("clear");
    await this.process.nextLine("its answer to clear");
  }

  /**
   * Puts the text in the box with all of it selected, as the user highlights it.
   * @param {string} text
   */
  async select(text) {
    this.process.send(`select ${Buffer.from(text, "utf8").toString("hex")}`);
    const line = await this.process.nextLine("its answer to select");
    if (line !== "ok") throw new Error(`The text window answered "${line}" to select.`);
  }

  /** Closes the window (its program ends). */
  async close() {
    this.process.send("quit");
    const closed = await Promise.race([this.process.exited.then(() => true), sleep(5000).then(() => false)]);
    if (!closed) throw new Error("The text window did not close within 5000 ms.");
  }
}

/**
 * The lines of the helper's script: ready when started; on each start it listens, reports a
 * level, waits wordsAfterMs or until the test cues the words (a file at cueFile), then says the
 * words (an interim guess, then the final text). It marks in its log when a start and a stop came
 * and when it said the final words.
 * @param {{words: string, wordsAfterMs?: number, cueFile?: string}} options
 */
export function helperScript({ words, wordsAfterMs, cueFile }) {
  const firstHalf = words.split(" ").slice(0, 2).join(" ");
  return [
    "at start",
    ' say {"type":"ready"}',
    "on start",
    " mark start",
    ' say {"type":"listening"}',
    ' say {"type":"level","level":20}',
    cueFile === undefined ? ` wait ${wordsAfterMs ?? 0}` : ` await ${cueFile}`,
    ` say {"type":"speech","text":"${firstHalf}","isFinal":false}`,
    " wait 150",
    " mark words",
    ` say {"type":"speech","text":"${words}","isFinal":true}`,
    "on stop",
    " mark stop",
    ' say {"type":"stopped"}',
    "",
  ].join("\n");
}

/**
 * Items of the page's local storage (each value as JSON) in the web view's local storage file,
 * as the web view keeps it (a SQLite table of keys and UTF-16 values).
 * @param {string} folder the web view's data folder
 * @param {Record<string, unknown>} items
 */
async function presetPageStorage(folder, items) {
  const storage = path.join(folder, "localstorage");
  await mkdir(storage, { recursive: true });
  const rows = Object.entries(items).map(([key, item]) => {
    const value = Buffer.from(JSON.stringify(item), "utf16le").toString("hex");
    return `INSERT INTO ItemTable VALUES ('${key}', X'${value}');`;
  });
  const sql =
    "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL);" +
    rows.join("");
  await run("sqlite3", [path.join(storage, "quillomead_localhost_0.localstorage"), sql]);
}

/** One run of the program in its own folder. */
export class ProgramWorld {
  /**
   * The helper says `words` wordsAfterMs after each start, or without wordsAfterMs when the test
   * cues them (cueWords()). With chatFixture, the program is the one whose chat apps are that
   * fixture's; with piper, the Piper stand-in is its speech engine.
   * With storage, more items of the page's local storage are there before it starts; with env,
   * the program's environment has those variables too (another display, a scale).
   * @param {{words: string, wordsAfterMs?: number, settings?: Record<string, unknown>,
   *   chatFixture?: string, piper?: boolean, storage?: Record<string, unknown>,
   *   env?: NodeJS.ProcessEnv}} options
   */
  static async create({ words, wordsAfterMs, settings, chatFixture, piper, storage, env }) {
    const folder = await mkdtemp(path.join(tmpdir(), "quillomead-e2e-"));
    const world = new ProgramWorld(folder);
    const script = helperScript({
      words,
      wordsAfterMs,
      cueFile: wordsAfterMs === undefined ? world.cueFile : undefined,
    });
    await mkdir(path.join(world.programFolder, "resources"), { recursive: true });
    world.folders = await ownFolders(folder);
    await mkdir(world.logFolder, { recursive: true });
    await copyFile(
      chatFixture === undefined ? programs.quillomead : programs.fixtureProgram,
      path.join(world.programFolder, "quillomead"),
    );
    if (chatFixture !== undefined) world.programArgs = [chatFixture];
    if (piper) {
      await mkdir(world.piperFolder, { recursive: true });
      await copyFile(programs.piperStandIn, path.join(world.piperFolder, "piper"));
      await chmod(path.join(world.piperFolder, "piper"), 0o755);
      await writeFile(path.join(world.piperFolder, "en_GB-cori-high.onnx"), "a voice model");
    }
    await copyFile(programs.standIn, world.helperPath);
    await chmod(world.helperPath, 0o755);
    await writeFile(`${world.helperPath}.script`, script);
    const items = { ...(settings ? { [SETTINGS_KEY]: settings } : {}), ...storage };
    if (Object.keys(items).length > 0) {
      await presetPageStorage(path.join(world.dataFolder, "WebView", "data"), items);
    }
    world.extraEnv = env ?? {};
    return world;
  }

  /** @param {string} folder */
  constructor(folder) {
    this.folder = folder;
    this.programFolder = path.join(folder, "program");
    this.helperPath = path.join(this.programFolder, "resources", HELPER_NAME);
    this.localAppData = path.join(folder, "local");
    this.dataFolder = path.join(this.localAppData, "Quillomead");
    this.logFolder = path.join(folder, "logs");
    this.cueFile = path.join(folder, "say-the-words");
    this.piperFolder = path.join(this.programFolder, "resources", "piper");
    /** @type {string[]} */
    this.programArgs = [];
    /** @type {NodeJS.ProcessEnv} */
    this.extraEnv = {};
    /** @type {Record<string, string>} the variables of ownFolders() */
    this.folders = {};
    /** @type {LineProcess[]} */
    this.processes = [];
    /** @type {LineProcess | null} */
    this.program = null;
  }

  /** @returns {NodeJS.ProcessEnv} */
  get env() {
    /** @type {NodeJS.ProcessEnv} */
    const env = {
      ...process.env,
      ...this.folders,
      GTK_IM_MODULE: "gtk-im-context-simple",
      NO_AT_BRIDGE: "1",
      // Talks mute other programs: never those of a sound server outside the test.
      PULSE_SERVER: `unix:${path.join(this.folder, "no-sound-server")}`,
      ...this.extraEnv,
    };
    delete env.WAYLAND_DISPLAY;
    return env;
  }

  /** @param {string} title */
  async openTextWindow(title) {
    const child = new LineProcess(programs.textWindow, [title], this.env, path.join(this.logFolder, "text-window.log"));
    this.processes.push(child);
    const window = new TextWindow(child);
    await window.ready();
    return window;
  }

  /** Starts the program and waits until its page has started the dictation helper. */
  async startProgram() {
    this.program = new LineProcess(
      path.join(this.programFolder, "quillomead"),
      this.programArgs,
      this.env,
      path.join(this.logFolder, "quillomead.log"),
    );
    this.processes.push(this.program);
    await waitFor("the program's page to start the dictation helper", async () => {
      if (this.program?.exitCode !== null) {
        throw new Error(`The program ended (${this.program?.exitCode}): ${this.program?.errors.join("")}`);
      }
      return (await this.helperLog()).includes("launch");
    }, { timeoutMs: 30000, diagnose: () => this.diagnosis() });
  }

  /** Lets the helper say its words. */
  async cueWords() {
    await writeFile(this.cueFile, "");
  }

  /**
   * Presses or lets go of Talk as another local program would.
   * @param {"down" | "up"} direction
   */
  async talk(direction) {
    await run(programs.talkTool, [direction], { env: this.env });
  }

  /**
   * The press log as {at, text}: the time the program wrote it (ms since 1970) and the page's
   * text without its clock stamp.
   */
  async pressLog() {
    return lines(await readText(path.join(this.dataFolder, "press-log.txt"))).map((line) => {
      const match = /^(\d+) (?:\d\d:\d\d:\d\d\.\d\d\d )?(.*)$/.exec(line);
      return match ? { at: Number(match[1]), text: match[2] } : { at: 0, text: line };
    });
  }

  /** The lines the helper logged: "launch", "pid N", the lines it received and its marks. */
  async helperLog() {
    return lines(await readText(`${this.helperPath}.log`));
  }

  /** The lines the helper received from the program. */
  async helperReceived() {
    return (await this.helperLog()).filter(
      (line) => !line.startsWith("launch") && !line.startsWith("pid ") && !line.startsWith("mark "),
    );
  }

  /**
   * The time (ms since 1970) of the helper's mark of that name, each one in turn.
   * @param {string} name
   */
  async helperMarks(name) {
    return (await this.helperLog())
      .map((line) => new RegExp(`^mark ${name} (\\d+)$`).exec(line))
      .filter((match) => match !== null)
      .map((match) => Number(/** @type {RegExpExecArray} */ (match)[1]));
  }

  /** The texts the Piper stand-in received, in turn. */
  async piperTexts() {
    return lines(await readText(path.join(this.piperFolder, "piper.log")))
      .filter((line) => line.startsWith("text "))
      .map((line) => line.slice("text ".length));
  }

  /** @returns {Promise<{talking?: boolean} | null>} */
  async talkState() {
    try {
      return JSON.parse(await readText(path.join(this.dataFolder, "talk-state.json")));
    } catch {
      return null;
    }
  }

  /** The text on the display's clipboard, or null when none can be read. */
  async clipboard() {
    try {
      const { stdout } = await run("xclip", ["-selection", "clipboard", "-o"], { env: this.env, timeout: 5000 });
      return stdout;
    } catch {
      return null;
    }
  }

  /**
   * Puts the text on the clipboard as another program does: xclip owns it until another program
   * takes the clipboard over.
   * @param {string} text
   */
  async setClipboard(text) {
    const owner = new LineProcess("xclip", ["-selection", "clipboard", "-quiet", "-i"], this.env, path.join(this.logFolder, "xclip.log"));
    this.processes.push(owner);
    owner.child.stdin?.end(text);
    await waitFor("the text on the clipboard", async () => (await this.clipboard()) === text);
  }

  /**
   * Presses keys on the display as the user does, such as "ctrl+alt+r".
   * @param {string} keys
   */
  async pressKeys(keys) {
    await this.keySteps(["key", keys]);
  }

  /**
   * Presses and lets go of keys on the display as the user does, step by step, with xdotool's
   * commands: ["keydown", "ctrl+alt+r", "sleep", "0.3", "keyup", "r", ...].
   * @param {string[]} steps
   */
  async keySteps(steps) {
    await run("xdotool", steps, { env: this.env, timeout: 5000 });
  }

  /** The X11 id of the talk bar's window. */
  async barWindow() {
    return waitFor("the talk bar's window", async () => {
      try {
        const { stdout } = await run("xwininfo", ["-name", "Quillomead"], { env: this.env, timeout: 5000 });
        return /Window id: (0x[0-9a-f]+)/.exec(stdout)?.[1] ?? null;
      } catch {
        return null;
      }
    });
  }

  /**
   * A picture of one window (or of the whole display), kept under test-artifacts/.
   * @param {string} name
   * @param {string} [window] an X11 window id; the whole display without one
   */
  async screenshot(name, window = "root") {
    await mkdir(ARTIFACTS, { recursive: true });
    const file = path.join(ARTIFACTS, name);
    await run("import", ["-window", window, file], { env: this.env, timeout: 10000 });
    return file;
  }

  /**
   * The colour of one pixel of a picture, as [red, green, blue] from 0 to 255.
   * @param {string} file
   * @param {number} x
   * @param {number} y
   */
  async pixel(file, x, y) {
    const { stdout } = await run("convert", [file, "-format", `%[fx:int(255*p{${x},${y}}.r)],%[fx:int(255*p{${x},${y}}.g)],%[fx:int(255*p{${x},${y}}.b)]`, "info:"], { timeout: 10000 });
    return stdout.trim().split(",").map(Number);
  }

  /** What the run left behind, for a failure message. */
  async diagnosis() {
    const press = (await this.pressLog()).map((entry) => `  ${entry.text}`).join("\n");
    const helper = (await this.helperLog()).map((line) => `  ${line}`).join("\n");
    const piper = (await this.piperTexts()).map((line) => `  ${line}`).join("\n");
    const program = this.program ? this.program.errors.join("").split("\n").slice(-15).join("\n") : "";
    return `press log:\n${press}\nhelper log:\n${helper}\npiper texts:\n${piper}\nprogram's errors (last lines):\n${program}\nfolder: ${this.folder}`;
  }

  /** Ends every process of the run (and what they started) and removes its folder. */
  async close() {
    for (const child of this.processes.reverse()) await child.end();
    await rm(this.folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  }
}

/**
 * Runs the check in a fresh world and ends everything of it afterwards, also on failure.
 * @param {Parameters<typeof ProgramWorld.create>[0]} options
 * @param {(world: ProgramWorld) => Promise<void>} check
 */
export async function inWorld(options, check) {
  const world = await ProgramWorld.create(options);
  try {
    await check(world);
  } catch (error) {
    if (error instanceof Error) error.message += `\n${await world.diagnosis()}`;
    throw error;
  } finally {
    await world.close();
  }
}
