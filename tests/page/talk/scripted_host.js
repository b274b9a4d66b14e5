// A scripted host channel, a fake clock with fake timers and a talk controller wired to them.

process.env.TZ = "UTC";

import { defaultSettings } from "../../../dist/assets/core/settings.js";
import { TalkController } from "../../../dist/assets/core/talk/talk_controller.js";
import { createClipboard } from "../../../dist/assets/host/clipboard.js";
import { createShortcuts } from "../../../dist/assets/host/shortcuts.js";

/** 2025-01-06 09:00:00.000 UTC */
export const startTime = Date.UTC(2025, 0, 6, 9, 0, 0, 0);

export class FakeTimers {
  /** @param {number} time */
  constructor(time) {
    this.time = time;
    /** @type {{id: number, at: number, every: number | null, callback: () => void}[]} */
    this.pending = [];
    this.nextId = 1;
  }

  now() {
    return this.time;
  }

  /**
   * @param {() => void} callback
   * @param {number} ms
   * @param {number | null} [every]
   */
  add(callback, ms, every = null) {
    const id = this.nextId++;
    this.pending.push({ id, at: this.time + Math.max(0, ms), every, callback });
    return id;
  }

  /** @param {unknown} id */
  remove(id) {
    this.pending = this.pending.filter((timer) => timer.id !== id);
  }

  api() {
    return {
      setTimeout: (/** @type {() => void} */ callback, /** @type {number} */ ms) =>
        this.add(callback, ms),
      clearTimeout: (/** @type {unknown} */ id) => this.remove(id),
      setInterval: (/** @type {() => void} */ callback, /** @type {number} */ ms) =>
        this.add(callback, ms, ms),
      clearInterval: (/** @type {unknown} */ id) => this.remove(id),
    };
  }

  /** Lets every promise chain that waits for nothing but other promises run to its end. */
  async drain() {
    for (let i = 0; i < 3; i++) await new Promise((resolve) => setImmediate(resolve));
  }

  /**
   * Runs every timer due within ms, in time order, with the promises in between.
   * @param {number} ms
   */
  async advance(ms) {
    const until = this.time + ms;
    for (;;) {
      await this.drain();
      let next = null;
      for (const timer of this.pending) {
        if (
          timer.at <= until &&
          (next === null || timer.at < next.at || (timer.at === next.at && timer.id < next.id))
        ) {
          next = timer;
        }
      }
      if (next === null) break;
      this.time = next.at;
      if (next.every === null) this.remove(next.id);
      else next.at += next.every;
      next.callback();
    }
    this.time = until;
    await this.drain();
  }

  /** Runs what is due now. */
  settle() {
    return this.advance(0);
  }
}

/** @returns {{promise: Promise<any>, resolve: (value?: any) => void, reject: (error: any) => void}} */
export function deferred() {
  /** @type {any} */
  let resolve = null;
  /** @type {any} */
  let reject = null;
  const promise = new Promise((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

/** An answer that rejects with the sentence. @param {string} sentence */
export const fails = (sentence) => () => Promise.reject(sentence);

/** The commands that are not built yet: the host does not know them. */
export const notYetBuilt = [
  "pause_voice_reader",
  "resume_voice_reader",
  "claude_reply_state",
  "recent_claude_texts",
  "mute_other_programs",
  "unmute_other_programs",
];

export const notepad = { title: "Untitled - Notepad", isClaude: false };

/** @type {Record<string, unknown>} */
const builtAnswers = {
  press_log: null,
  show_bar_without_focus: null,
  mark_talk_released: null,
  capture_typing_target: notepad,
  return_to_typing_target: null,
  type_into_typing_target: null,
  set_talk_state: null,
  prepare_native_dictation: null,
  start_native_dictation: null,
  stop_native_dictation: null,
};

export { defaultSettings };

/**
 * The scripted host: it records every call with its arguments and time and answers per script.
 * An answer is a value, or a function of (args) that returns a value or a promise or throws.
 */
export class ScriptedHost {
  /**
   * @param {FakeTimers} timers
   * @param {{insideApp?: boolean, answers?: Record<string, unknown>, takenShortcuts?: string[]}} [options]
   */
  constructor(timers, options = {}) {
    this.timers = timers;
    this.insideApp = options.insideApp ?? true;
    this.answers = { ...builtAnswers, ...options.answers };
    /** @type {{kind: string, name: string, args: any, at: number}[]} */
    this.calls = [];
    /** @type {Map<string, Set<(event: {event: string, payload: unknown}) => void>>} */
    this.handlers = new Map();
    this.takenShortcuts = new Set(options.takenShortcuts ?? []);
    /** @type {Set<string>} the shortcuts registered now */
    this.registered = new Set();
    /** @type {string | null} */
    this.clipboardText = null;
    this.clipboardFails = false;
  }

  /**
   * @param {string} name
   * @param {Record<string, unknown>} [args]
   */
  invoke(name, args) {
    this.calls.push({ kind: "invoke", name, args, at: this.timers.now() });
    if (!(name in this.answers)) return Promise.reject(`Command ${name} not found`);
    const answer = this.answers[name];
    if (typeof answer !== "function") return Promise.resolve(answer);
    try {
      return Promise.resolve(answer(args));
    } catch (failure) {
      return Promise.reject(failure);
    }
  }

  /**
   * @param {string} op
   * @param {Record<string, any>} [args]
   */
  shell(op, args) {
    this.calls.push({ kind: "shell", name: op, args, at: this.timers.now() });
    switch (op) {
      case "shortcutUnregisterAll":
        this.registered.clear();
        return Promise.resolve(null);
      case "shortcutRegister": {
        const shortcut = args?.shortcut;
        if (this.registered.has(shortcut) || this.takenShortcuts.has(shortcut)) {
          return Promise.reject(`The shortcut ${shortcut} is taken.`);
        }
        this.registered.add(shortcut);
        return Promise.resolve(null);
      }
      case "clipboardWriteText":
        if (this.clipboardFails) return Promise.reject("The clipboard could not be written.");
        this.clipboardText = args?.text;
        return Promise.resolve(null);
      default:
        return Promise.reject(`Unknown shell operation "${op}".`);
    }
  }

  /** The shell's shortcut binding over this host, as the bridge gives it. */
  shortcuts() {
    const shell = (/** @type {string} */ op, /** @type {any} */ args) => this.shell(op, args);
    return Promise.resolve(createShortcuts(shell, (event, handler) => this.listen(event, handler)));
  }

  /** The shell's clipboard binding over this host, as the bridge gives it. */
  clipboard() {
    const shell = (/** @type {string} */ op, /** @type {any} */ args) => this.shell(op, args);
    return Promise.resolve(createClipboard(shell));
  }

  /**
   * @param {string} event
   * @param {(event: {event: string, payload: unknown}) => void} handler
   */
  listen(event, handler) {
    const set = this.handlers.get(event) ?? new Set();
    set.add(handler);
    this.handlers.set(event, set);
    return Promise.resolve(() => set.delete(handler));
  }

  /**
   * @param {string} event
   * @param {unknown} payload
   */
  emit(event, payload) {
    for (const handler of this.handlers.get(event) ?? []) handler({ event, payload });
  }

  /** The invoked command names, without the press log, from the given call on. */
  commands(from = 0) {
    return this.calls
      .slice(from)
      .filter((call) => call.kind === "invoke" && call.name !== "press_log")
      .map((call) => call.name);
  }

  /** Every native call in order, as "name args" (press-log lines as "press_log: text"). */
  trace(from = 0) {
    return this.calls.slice(from).map((call) => {
      if (call.name === "press_log") return `press_log: ${call.args.text}`;
      return call.args === undefined ? call.name : `${call.name} ${JSON.stringify(call.args)}`;
    });
  }

  /** The press-log texts without their time stamps. */
  pressLines(from = 0) {
    return this.calls
      .slice(from)
      .filter((call) => call.name === "press_log")
      .map((call) => call.args.text.slice("09:00:00.000 ".length));
  }

  /** @param {string} name */
  last(name) {
    return [...this.calls].reverse().find((call) => call.name === name);
  }
}

/** A fallback recorder under the test's control. */
export class ScriptedRecorder {
  constructor() {
    /** @type {any[]} */
    this.events = [];
    /** @type {(() => void) | null} */
    this.onActivity = null;
    /** @type {((text: string) => void) | null} */
    this.onTranscript = null;
    /** @type {unknown} */
    this.startFailure = null;
    this.transcription = "";
    this.recording = false;
  }

  /**
   * @param {() => void} onActivity
   * @param {(text: string) => void} onTranscript
   */
  async start(onActivity, onTranscript) {
    this.events.push("start");
    if (this.startFailure !== null) throw this.startFailure;
    this.onActivity = onActivity;
    this.onTranscript = onTranscript;
    this.recording = true;
  }

  async stop() {
    this.events.push("stop");
    const transcription = this.recording ? this.transcription : "";
    this.recording = false;
    return { audio: null, mimeType: "", transcription };
  }

  cancel() {
    this.events.push("cancel");
    this.recording = false;
  }
}

/**
 * A controller with a scripted host, fake timers and settings that the test may change.
 * @param {{insideApp?: boolean, answers?: Record<string, unknown>, settings?: Record<string, unknown>,
 *   takenShortcuts?: string[], reading?: any, webClipboardFails?: boolean}} [options]
 */
export function makeTalk(options = {}) {
  const timers = new FakeTimers(startTime);
  const host = new ScriptedHost(timers, options);
  const settings = { ...defaultSettings, ...options.settings };
  const recorder = new ScriptedRecorder();
  /** @type {string[]} */
  const statuses = [];
  /** @type {any[]} */
  const views = [];
  let flashes = 0;
  /** @type {string[]} */
  const webClipboard = [];
  const talk = new TalkController({
    host,
    clock: { now: () => timers.now() },
    timers: timers.api(),
    settings: () => /** @type {any} */ (settings),
    applySettings: (next) => Object.assign(settings, next),
    onChange: (view) => {
      views.push(view);
      if (statuses[statuses.length - 1] !== view.statusText) statuses.push(view.statusText);
    },
    flash: () => flashes++,
    reading: options.reading,
    createRecorder: () => recorder,
    webClipboard: {
      writeText: async (text) => {
        if (options.webClipboardFails) throw new Error("denied");
        webClipboard.push(text);
      },
    },
  });
  return {
    talk,
    host,
    timers,
    settings,
    recorder,
    statuses,
    views,
    webClipboard,
    flashes: () => flashes,
    /** The statuses shown from the given index on. */
    statusesFrom: (/** @type {number} */ from) => statuses.slice(from),
  };
}

/**
 * Speech from the dictation helper.
 * @param {ScriptedHost} host
 * @param {string} text
 * @param {boolean} isFinal
 */
export function speak(host, text, isFinal = true) {
  host.emit("native-speech", { text, isFinal });
}

/**
 * The countdown runs free (no talk key holds it): words spoken now, in the talk that records or
 * in one the Talk button starts, are typed once it runs out. Answers the typed text.
 * @param {{talk: TalkController, host: ScriptedHost, timers: FakeTimers}} world
 * @param {string} words
 */
export async function typedByTheCountdown({ talk, host, timers }, words) {
  if (talk.snapshot().talkState !== "recording") {
    talk.pressTalk();
    await timers.settle();
  }
  speak(host, words, true);
  await timers.advance(3000);
  return host.last("type_into_typing_target")?.args.text;
}

/**
 * A controller that has opened with the engine ready and a talk that records.
 * @param {Parameters<typeof makeTalk>[0]} [options]
 */
export async function recordingTalk(options) {
  const world = makeTalk(options);
  await world.talk.open();
  await world.timers.settle();
  world.talk.pressTalk();
  await world.timers.settle();
  return world;
}
