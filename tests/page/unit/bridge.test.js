import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { GENERIC_ERROR_TEXT } from "../../../dist/assets/core/errors.js";
import {
  UNREADABLE_ANSWER_TEXT,
  connectBridge,
  createBridge,
  insideApp,
} from "../../../dist/assets/host/bridge.js";

/** A fake shell channel that records what the page posts. */
function fakeChannel(label = "main") {
  const channel = {
    label,
    /** @type {any[]} */
    posted: [],
    /** @type {string[]} */
    raw: [],
    /** @param {string} text */
    post(text) {
      channel.raw.push(text);
      channel.posted.push(JSON.parse(text));
    },
    /** @type {((text: string) => void) | null} */
    receive: null,
    /** @param {unknown} message */
    send(message) {
      /** @type {(text: string) => void} */ (channel.receive)(JSON.stringify(message));
    },
  };
  return channel;
}

function setUp(label = "main") {
  const channel = fakeChannel(label);
  /** @type {string[]} */
  const logged = [];
  const bridge = createBridge(channel, { log: (message) => logged.push(message) });
  return { channel, bridge, logged };
}

describe("commands", () => {
  test("invoke posts one message per call with growing ids, keys in channel order", () => {
    const { channel, bridge } = setUp();
    void bridge.invoke("press_log", { text: "hello" });
    void bridge.invoke("stop_native_dictation");
    assert.deepEqual(channel.raw, [
      '{"t":"invoke","id":1,"cmd":"press_log","args":{"text":"hello"}}',
      '{"t":"invoke","id":2,"cmd":"stop_native_dictation","args":{}}',
    ]);
  });

  test("each reply settles its own request", async () => {
    const { channel, bridge } = setUp();
    const first = bridge.invoke("one");
    const second = bridge.invoke("two");
    channel.send({ t: "reply", id: 2, ok: true, value: { title: "Notes" } });
    channel.send({ t: "reply", id: 1, ok: true, value: 5 });
    assert.deepEqual(await second, { title: "Notes" });
    assert.equal(await first, 5);
  });

  test("a reply without a value answers null", async () => {
    const { channel, bridge } = setUp();
    const answer = bridge.invoke("mark_talk_released");
    channel.send({ t: "reply", id: 1, ok: true });
    assert.equal(await answer, null);
  });

  test("byte answers arrive as a Uint8Array", async () => {
    const { channel, bridge } = setUp();
    const answer = bridge.invoke("piper_synthesize");
    const bytes = [0, 1, 127, 128, 255, 82, 73, 70, 70];
    channel.send({ t: "reply", id: 1, ok: true, bytes: Buffer.from(bytes).toString("base64") });
    const value = await answer;
    assert.ok(value instanceof Uint8Array);
    assert.deepEqual([...value], bytes);
  });

  test("bytes that are not base64 reject with a sentence", async () => {
    const { channel, bridge } = setUp();
    const answer = bridge.invoke("piper_synthesize");
    channel.send({ t: "reply", id: 1, ok: true, bytes: "%%%not base64%%%" });
    await assert.rejects(answer, { message: UNREADABLE_ANSWER_TEXT });
  });

  test("byte answers of every shape read as JSON reads them", async () => {
    const { channel, bridge, logged } = setUp();
    const answers = Array.from({ length: 8 }, () => bridge.invoke("synthesize_piper_speech"));
    const receive = /** @type {(text: string) => void} */ (channel.receive);
    for (const text of [
      '{"t":"reply","id":1,"ok":true,"bytes":"UklGRg=="}',
      '{"t":"reply","id":2,"ok":true,"bytes":"\\u0055klGRg=="}',
      '{"t":"reply","id":3,"ok":true,"bytes":"UklG","x":"Rg=="}',
      '{"t":"reply","id":04,"ok":true,"bytes":"UklGRg=="}',
      '{"t":"reply","id":4,"ok":true,"bytes":"UklGRg=="}}',
      '{"t":"reply","id":5,"ok":true,"bytes":"UklGRg=="} ',
      '{"t":"reply","id":6,"ok":true,"bytes":""}',
      '{"t":"reply","id":7,"ok":true,"bytes":"Ukl\\"GRg=="}',
      '{"t":"reply","id":8,"ok":true,"bytes":"Ukl\nGRg=="}',
      '{"t":"reply","id":8,"ok":true,"bytes":"Ukl\u0001GRg=="}',
    ]) {
      receive(text);
    }
    const read = async (/** @type {Promise<unknown>} */ answer) => [.../** @type {Uint8Array} */ (await answer)];
    assert.deepEqual(await read(answers[0]), [82, 73, 70, 70]);
    assert.deepEqual(await read(answers[1]), [82, 73, 70, 70]);
    assert.deepEqual(await read(answers[2]), [82, 73, 70]);
    assert.deepEqual(await read(answers[4]), [82, 73, 70, 70]);
    assert.deepEqual(await read(answers[5]), []);
    await assert.rejects(answers[6], { message: UNREADABLE_ANSWER_TEXT });
    // A reply that is not JSON (control characters in a string among them) is dropped, and its
    // request waits on.
    assert.deepEqual(logged, Array(4).fill("Dropped a message that is not JSON."));
    channel.send({ t: "reply", id: 4, ok: true, bytes: "AAE=" });
    assert.deepEqual(await read(answers[3]), [0, 1]);
    channel.send({ t: "reply", id: 8, ok: true, bytes: "AAI=" });
    assert.deepEqual(await read(answers[7]), [0, 2]);
  });

  test("a failure rejects with an Error carrying the command's sentence", async () => {
    const { channel, bridge } = setUp();
    const answer = bridge.invoke("update_install");
    channel.send({ t: "reply", id: 1, ok: false, error: "No update is waiting." });
    await assert.rejects(answer, (error) => error instanceof Error && error.message === "No update is waiting.");
  });

  test("a failure without a sentence rejects with the general one", async () => {
    const { channel, bridge } = setUp();
    const answer = bridge.invoke("x");
    channel.send({ t: "reply", id: 1, ok: false, error: { code: 3 } });
    await assert.rejects(answer, { message: GENERIC_ERROR_TEXT });
  });

  test("a post that throws rejects the request", async () => {
    const channel = fakeChannel();
    channel.post = () => {
      throw new Error("The channel is closed.");
    };
    const bridge = createBridge(channel);
    await assert.rejects(bridge.invoke("x"), { message: "The channel is closed." });
  });

  test("a second reply to the same id is dropped", async () => {
    const { channel, bridge, logged } = setUp();
    const answer = bridge.invoke("x");
    channel.send({ t: "reply", id: 1, ok: true, value: 1 });
    channel.send({ t: "reply", id: 1, ok: true, value: 2 });
    assert.equal(await answer, 1);
    assert.equal(logged.length, 1);
  });
});

describe("messages the page drops", () => {
  test("malformed messages are dropped with a note and break nothing", async () => {
    const { channel, bridge, logged } = setUp();
    const answer = bridge.invoke("x");
    const receive = /** @type {(text: string) => void} */ (channel.receive);
    for (const text of [
      "not json",
      "[1,2]",
      "null",
      '"text"',
      '{"t":"other","id":1}',
      '{"id":1,"ok":true}',
      '{"t":"reply","id":"1","ok":true,"value":9}',
      '{"t":"reply","id":99,"ok":true}',
      '{"t":"event","payload":{}}',
    ]) {
      assert.doesNotThrow(() => receive(text), text);
    }
    assert.equal(logged.length, 9);
    channel.send({ t: "reply", id: 1, ok: true, value: "still open" });
    assert.equal(await answer, "still open");
  });
});

describe("events", () => {
  test("handlers receive the event with its payload until removed", async () => {
    const { channel, bridge } = setUp();
    /** @type {unknown[]} */
    const heard = [];
    const unlisten = await bridge.listen("native-speech", (event) => heard.push(event));
    channel.send({ t: "event", event: "native-speech", payload: { text: "hello", isFinal: false } });
    channel.send({ t: "event", event: "native-speech-level", payload: 12 });
    unlisten();
    channel.send({ t: "event", event: "native-speech", payload: { text: "gone", isFinal: true } });
    assert.deepEqual(heard, [{ event: "native-speech", payload: { text: "hello", isFinal: false } }]);
  });

  test("a handler that throws does not keep the others from hearing the event", async () => {
    const { channel, bridge } = setUp();
    /** @type {string[]} */
    const heard = [];
    const consoleError = console.error;
    console.error = () => {};
    try {
      await bridge.listen("copilot-key", () => {
        throw new Error("broken handler");
      });
      await bridge.listen("copilot-key", (event) => heard.push(String(event.payload)));
      channel.send({ t: "event", event: "copilot-key", payload: "pressed" });
    } finally {
      console.error = consoleError;
    }
    assert.deepEqual(heard, ["pressed"]);
  });

  test("the same handler registered twice is removed once per unlisten", async () => {
    const { channel, bridge } = setUp();
    let calls = 0;
    const handler = () => calls++;
    const first = await bridge.listen("e", handler);
    await bridge.listen("e", handler);
    first();
    channel.send({ t: "event", event: "e", payload: null });
    assert.equal(calls, 1);
  });
});

describe("window operations, clipboard and shortcuts", () => {
  test("window operations are shell requests with their arguments", async () => {
    const { channel, bridge } = setUp();
    void bridge.window.close();
    void bridge.window.minimize();
    void bridge.window.setSize(480, 52, true);
    void bridge.window.setPosition(10, 20);
    void bridge.window.setAlwaysOnTop(false);
    const scale = bridge.window.scaleFactor();
    assert.deepEqual(channel.posted, [
      { t: "shell", id: 1, op: "close", args: {} },
      { t: "shell", id: 2, op: "minimize", args: {} },
      { t: "shell", id: 3, op: "setSize", args: { width: 480, height: 52, logical: true } },
      { t: "shell", id: 4, op: "setPosition", args: { x: 10, y: 20, logical: false } },
      { t: "shell", id: 5, op: "setAlwaysOnTop", args: { value: false } },
      { t: "shell", id: 6, op: "scaleFactor", args: {} },
    ]);
    channel.send({ t: "reply", id: 6, ok: true, value: 1.5 });
    assert.equal(await scale, 1.5);
  });

  test("a refused operation rejects with the shell's sentence", async () => {
    const { channel, bridge } = setUp("update");
    const moved = bridge.window.setPosition(0, 0);
    channel.send({ t: "reply", id: 1, ok: false, error: 'The window "update" is not allowed to setPosition.' });
    await assert.rejects(moved, { message: 'The window "update" is not allowed to setPosition.' });
  });

  test("the clipboard binding loads on first use and reads and writes text", async () => {
    const { channel, bridge } = setUp();
    const clipboard = await bridge.clipboard();
    assert.equal(await bridge.clipboard(), clipboard, "loaded once");
    const read = clipboard.readText();
    channel.send({ t: "reply", id: 1, ok: true, value: "selected words" });
    assert.equal(await read, "selected words");
    const empty = clipboard.readText();
    channel.send({ t: "reply", id: 2, ok: true, value: null });
    assert.equal(await empty, null);
    const write = clipboard.writeText("copy me");
    channel.send({ t: "reply", id: 3, ok: true, value: null });
    await write;
    assert.deepEqual(channel.posted.map((message) => [message.op, message.args]), [
      ["clipboardReadText", {}],
      ["clipboardReadText", {}],
      ["clipboardWriteText", { text: "copy me" }],
    ]);
  });

  test("the shortcut binding registers and reports presses and releases", async () => {
    const { channel, bridge } = setUp();
    const shortcuts = await bridge.shortcuts();
    /** @type {unknown[]} */
    const events = [];
    await shortcuts.onEvent((event) => events.push(event));
    const registered = shortcuts.register("CommandOrControl+Shift+Space");
    channel.send({ t: "reply", id: 1, ok: true, value: null });
    await registered;
    const cleared = shortcuts.unregisterAll();
    channel.send({ t: "reply", id: 2, ok: true, value: null });
    await cleared;
    const asked = shortcuts.isRegistered("F8");
    channel.send({ t: "reply", id: 3, ok: true, value: true });
    assert.equal(await asked, true);
    channel.send({ t: "event", event: "shortcut", payload: { shortcut: "F8", state: "Pressed" } });
    channel.send({ t: "event", event: "shortcut", payload: { shortcut: "F8", state: "Held" } });
    channel.send({ t: "event", event: "shortcut", payload: "F8" });
    channel.send({ t: "event", event: "shortcut", payload: { shortcut: "F8", state: "Released" } });
    assert.deepEqual(events, [
      { shortcut: "F8", state: "Pressed" },
      { shortcut: "F8", state: "Released" },
    ]);
    assert.deepEqual(channel.posted.map((message) => [message.op, message.args]), [
      ["shortcutRegister", { shortcut: "CommandOrControl+Shift+Space" }],
      ["shortcutUnregisterAll", {}],
      ["shortcutIsRegistered", { shortcut: "F8" }],
    ]);
  });
});

describe("connectBridge", () => {
  test("outside the app there is no bridge", () => {
    for (const scope of [{}, { __QUILLOMEAD__: null }, { __QUILLOMEAD__: "main" }]) {
      assert.equal(insideApp(scope), false);
      assert.equal(connectBridge(scope), null);
    }
    assert.equal(insideApp(), false, "node has no bridge either");
    assert.equal(insideApp({ __QUILLOMEAD__: fakeChannel() }), true);
  });

  test("inside the app it reads the label once and takes over receive", () => {
    const channel = fakeChannel("update");
    const bridge = connectBridge({ __QUILLOMEAD__: channel });
    assert.ok(bridge);
    assert.equal(bridge.label, "update");
    channel.label = "main";
    assert.equal(bridge.label, "update");
    assert.equal(typeof channel.receive, "function");
  });
});
