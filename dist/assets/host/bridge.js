// The page's side of the message channel to the shell (see docs/CHANNEL.md): native commands,
// native events, the current window's operations, and the clipboard and shortcut bindings.

import { GENERIC_ERROR_TEXT } from "../core/errors.js";
import { createWindowOps } from "./window_ops.js";

/**
 * The object the shell puts on the page before any script runs.
 * @typedef {object} BridgeChannel
 * @property {string} label this window's label
 * @property {(text: string) => void} post sends one JSON text to the shell
 * @property {((text: string) => void) | null} receive set by the page; takes each shell message
 */

/** @typedef {{event: string, payload: unknown}} BridgeEvent */
/** @typedef {(event: BridgeEvent) => void} EventHandler */
/** @typedef {(op: string, args?: Record<string, unknown>) => Promise<unknown>} ShellCall */

export const UNREADABLE_ANSWER_TEXT = "The answer from Quillomead could not be read.";

/**
 * The bytes of a base64 text: in one pass where the script engine decodes into an array itself
 * (Uint8Array.fromBase64, which refuses what atob refuses), else through atob's binary string.
 * @param {string} base64
 * @returns {Uint8Array}
 */
function decodeBase64(base64) {
  const fromBase64 = /** @type {((text: string) => Uint8Array) | undefined} */ (
    Reflect.get(Uint8Array, "fromBase64")
  );
  if (typeof fromBase64 === "function") return fromBase64.call(Uint8Array, base64);
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** The opening of a byte answer exactly as the shell writes it: its base64 text follows. */
const BYTE_REPLY_HEAD = /^\{"t":"reply","id":(0|[1-9]\d{0,15}),"ok":true,"bytes":"/;
/** What a JSON string's text cannot hold as it stands. */
const NOT_AS_IT_STANDS = /["\\\u0000-\u001f]/;

/**
 * A byte answer as the shell writes it, read without JSON.parse, which would copy its text (megabytes
 * for a long reading) once more: the same message that JSON.parse gives, or null for any other text.
 * @param {string} text
 * @returns {Record<string, unknown> | null}
 */
function byteReply(text) {
  if (typeof text !== "string") return null;
  const head = BYTE_REPLY_HEAD.exec(text);
  if (!head || !text.endsWith('"}')) return null;
  const bytes = text.slice(head[0].length, text.length - 2);
  // A JSON string without quotes, escapes or control characters in it is its text as it stands.
  if (NOT_AS_IT_STANDS.test(bytes)) return null;
  return { t: "reply", id: Number(head[1]), ok: true, bytes };
}

/**
 * @param {unknown} value
 * @returns {value is Record<string, unknown>}
 */
function isRecord(value) {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * Connects the page to the shell's channel; takes over the channel's receive.
 * @param {BridgeChannel} channel
 * @param {object} [options]
 * @param {(message: string) => void} [options.log] where dropped messages are noted
 */
export function createBridge(channel, { log = (message) => console.debug(message) } = {}) {
  const label = String(channel.label);
  let lastId = 0;
  /** @type {Map<number, {resolve: (value: unknown) => void, reject: (error: Error) => void}>} */
  const pending = new Map();
  /** @type {Map<string, Set<EventHandler>>} */
  const handlers = new Map();

  /**
   * @param {Record<string, unknown>} message without its id
   * @returns {Promise<unknown>}
   */
  function request(message) {
    const id = ++lastId;
    const { t, ...rest } = message;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      try {
        channel.post(JSON.stringify({ t, id, ...rest }));
      } catch (error) {
        pending.delete(id);
        reject(error instanceof Error ? error : new Error(GENERIC_ERROR_TEXT));
      }
    });
  }

  /** @param {Record<string, unknown>} reply */
  function settle(reply) {
    const waiting = typeof reply.id === "number" ? pending.get(reply.id) : undefined;
    if (!waiting) {
      log(`Dropped a reply to no open request: ${String(reply.id)}`);
      return;
    }
    pending.delete(/** @type {number} */ (reply.id));
    if (reply.ok !== true) {
      waiting.reject(new Error(typeof reply.error === "string" ? reply.error : GENERIC_ERROR_TEXT));
    } else if ("bytes" in reply) {
      try {
        waiting.resolve(decodeBase64(String(reply.bytes)));
      } catch {
        waiting.reject(new Error(UNREADABLE_ANSWER_TEXT));
      }
    } else {
      waiting.resolve(reply.value === undefined ? null : reply.value);
    }
  }

  /** @param {Record<string, unknown>} message */
  function dispatch(message) {
    if (typeof message.event !== "string") {
      log("Dropped an event without a name.");
      return;
    }
    /** @type {BridgeEvent} */
    const event = { event: message.event, payload: message.payload ?? null };
    for (const handler of [...(handlers.get(message.event) ?? [])]) {
      try {
        handler(event);
      } catch (error) {
        console.error(error);
      }
    }
  }

  /** @param {string} text */
  function receive(text) {
    /** @type {unknown} */
    let message = byteReply(text);
    try {
      message ??= JSON.parse(text);
    } catch {
      log("Dropped a message that is not JSON.");
      return;
    }
    if (!isRecord(message)) log("Dropped a message that is not an object.");
    else if (message.t === "reply") settle(message);
    else if (message.t === "event") dispatch(message);
    else log(`Dropped a message of unknown kind: ${String(message.t)}`);
  }

  channel.receive = receive;

  /** @type {ShellCall} */
  const shell = (op, args = {}) => request({ t: "shell", op, args });

  /**
   * @param {string} event
   * @param {EventHandler} handler
   * @returns {Promise<() => void>} removes the handler
   */
  function listen(event, handler) {
    let set = handlers.get(event);
    if (!set) handlers.set(event, (set = new Set()));
    const mine = set;
    // Each registration is its own entry, so one handler registered twice is removed once per call.
    /** @type {EventHandler} */
    const entry = (received) => handler(received);
    mine.add(entry);
    return Promise.resolve(() => {
      mine.delete(entry);
    });
  }

  /** @type {Promise<import("./clipboard.js").Clipboard> | null} */
  let clipboard = null;
  /** @type {Promise<import("./shortcuts.js").Shortcuts> | null} */
  let shortcuts = null;

  return {
    label,
    /**
     * Calls a native command; resolves with its answer (bytes arrive as a Uint8Array) or rejects
     * with an Error whose message is the command's sentence.
     * @param {string} cmd
     * @param {Record<string, unknown>} [args] camel-case keys
     * @returns {Promise<unknown>}
     */
    invoke: (cmd, args = {}) => request({ t: "invoke", cmd, args }),
    listen,
    shell,
    window: createWindowOps(shell),
    /** The clipboard binding, loaded on first use. */
    clipboard() {
      clipboard ??= import("./clipboard.js").then((module) => module.createClipboard(shell));
      return clipboard;
    },
    /** The system-wide shortcut binding, loaded on first use. */
    shortcuts() {
      shortcuts ??= import("./shortcuts.js").then((module) =>
        module.createShortcuts(shell, listen),
      );
      return shortcuts;
    },
  };
}

/** @typedef {ReturnType<typeof createBridge>} Bridge */

/**
 * The shell's object on the page's global scope, when there is one.
 * @param {object} scope the page's global object
 * @returns {BridgeChannel | null}
 */
function channelOf(scope) {
  const channel = /** @type {{__QUILLOMEAD__?: BridgeChannel}} */ (scope).__QUILLOMEAD__;
  return typeof channel === "object" && channel !== null ? channel : null;
}

/**
 * Inside the app means that the shell's bridge object is present on the page.
 * @param {object} [scope] the page's global object
 */
export function insideApp(scope = globalThis) {
  return channelOf(scope) !== null;
}

/**
 * The bridge when the page runs inside the app, else null. Call once per page load.
 * @param {object} scope the page's global object
 * @returns {Bridge | null}
 */
export function connectBridge(scope) {
  const channel = channelOf(scope);
  return channel ? createBridge(channel) : null;
}
