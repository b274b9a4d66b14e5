import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { defaultSettings } from "../../../dist/assets/core/settings.js";
import {
  manualUpdateCheck,
  skippedVersionOf,
  startupUpdateCheck,
} from "../../../dist/assets/core/update/update_checks.js";
import {
  updateResultText,
  updateWorthPrompting,
} from "../../../dist/assets/core/update/update_texts.js";
import { FakeScheduler } from "../support/fake_scheduler.js";

/** @typedef {import("../../../dist/assets/core/settings.js").VoiceSettings} VoiceSettings */

const available = (/** @type {string} */ version) => ({
  kind: "available",
  current: "1.4.0",
  version,
  notes: "Fixes.",
});

/**
 * A host that answers each command from a table (a function of the arguments, or a value) and
 * keeps the calls; an Error answer rejects.
 * @param {Record<string, unknown>} answers
 * @param {boolean} [insideApp]
 */
function fakeHost(answers, insideApp = true) {
  /** @type {{command: string, args: unknown}[]} */
  const calls = [];
  /** @type {Map<string, Set<(event: {event: string, payload: unknown}) => void>>} */
  const handlers = new Map();
  return {
    calls,
    insideApp,
    /** @param {string} command @param {Record<string, unknown>} [args] */
    async invoke(command, args) {
      calls.push({ command, args });
      const answer = answers[command];
      if (answer instanceof Error) throw answer;
      return answer ?? null;
    },
    /** @param {string} event @param {(event: {event: string, payload: unknown}) => void} handler */
    async listen(event, handler) {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)?.add(handler);
      return () => handlers.get(event)?.delete(handler);
    },
    /** @param {string} event @param {unknown} payload */
    emit(event, payload) {
      for (const handler of handlers.get(event) ?? []) handler({ event, payload });
    },
    listening: (/** @type {string} */ event) => handlers.get(event)?.size ?? 0,
  };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

/**
 * @param {ReturnType<typeof fakeHost>} host
 * @param {Partial<VoiceSettings>} [stored]
 */
function startBar(host, stored = {}) {
  const scheduler = new FakeScheduler();
  /** @type {VoiceSettings} */
  let settings = { ...defaultSettings, ...stored };
  /** @type {VoiceSettings[]} */
  const applied = [];
  const check = startupUpdateCheck({
    host,
    timers: {
      setTimeout: (callback, ms) => scheduler.setTimer(callback, ms),
      clearTimeout: (timer) => scheduler.clearTimer(timer),
    },
    settings: () => settings,
    applySettings: (next) => {
      applied.push(next);
      settings = next;
    },
  });
  return {
    check,
    scheduler,
    applied,
    settings: () => settings,
    /** @param {Partial<VoiceSettings>} change */
    change: (change) => {
      settings = { ...settings, ...change };
    },
  };
}

/** @param {ReturnType<typeof fakeHost>} host */
const commands = (host) => host.calls.map((call) => call.command);

describe("startupUpdateCheck", () => {
  test("asks 3000 ms after the bar opens and opens the prompt for a new version", async () => {
    const host = fakeHost({ update_check: available("1.5.0") });
    const bar = startBar(host);
    bar.scheduler.advance(2999);
    await settle();
    assert.deepEqual(host.calls, []);
    bar.scheduler.advance(1);
    await settle();
    assert.deepEqual(host.calls, [
      { command: "update_check", args: { manual: false } },
      { command: "update_show_prompt", args: undefined },
    ]);
  });

  /** @type {[string, Partial<VoiceSettings>, unknown, string[]][]} */
  const cases = [
    ["the skipped version", { skippedUpdateVersion: "1.5.0" }, available("1.5.0"), ["update_check"]],
    ["an older skipped version", { skippedUpdateVersion: "1.4.9" }, available("1.5.0"), ["update_check", "update_show_prompt"]],
    ["up to date", {}, { kind: "uptodate", current: "1.4.0", version: "1.4.0", notes: null }, ["update_check"]],
    ["skipped by the native side", {}, { kind: "skipped", current: "1.4.0", version: null, notes: null }, ["update_check"]],
    ["an error", {}, { kind: "error", current: "1.4.0", version: null, notes: null }, ["update_check"]],
    ["a failed check", {}, new Error("Broken."), ["update_check"]],
    ["automatic checks off", { checkUpdatesAutomatically: false }, available("1.5.0"), []],
  ];
  for (const [name, stored, answer, expected] of cases) {
    test(`with ${name}: ${expected.join(", ") || "nothing is sent"}`, async () => {
      const host = fakeHost({ update_check: answer });
      const bar = startBar(host, stored);
      bar.scheduler.advance(3000);
      await settle();
      assert.deepEqual(commands(host), expected);
    });
  }

  test("reads the switch as it stands when the 3000 ms are over", async () => {
    const host = fakeHost({ update_check: available("1.5.0") });
    const bar = startBar(host, { checkUpdatesAutomatically: false });
    bar.change({ checkUpdatesAutomatically: true });
    bar.scheduler.advance(3000);
    await settle();
    assert.deepEqual(commands(host), ["update_check", "update_show_prompt"]);
  });

  test("a failing update_show_prompt is silent", async () => {
    const host = fakeHost({ update_check: available("1.5.0"), update_show_prompt: new Error("No window.") });
    const bar = startBar(host);
    bar.scheduler.advance(3000);
    await settle();
    assert.deepEqual(commands(host), ["update_check", "update_show_prompt"]);
  });

  test("a bar gone before the 3000 ms makes no check and stops listening", async () => {
    const host = fakeHost({ update_check: available("1.5.0") });
    const bar = startBar(host);
    await settle();
    assert.equal(host.listening("update-skip"), 1);
    bar.check.dispose();
    bar.scheduler.advance(5000);
    await settle();
    assert.deepEqual(host.calls, []);
    assert.equal(host.listening("update-skip"), 0);
  });

  test("update-skip stores the version on the current settings", async () => {
    const host = fakeHost({});
    const bar = startBar(host, { skippedUpdateVersion: "1.4.9" });
    await settle();
    bar.change({ continuousListening: true });
    host.emit("update-skip", "1.5.0");
    assert.deepEqual(bar.applied, [
      { ...defaultSettings, continuousListening: true, skippedUpdateVersion: "1.5.0" },
    ]);
    host.emit("update-skip", null);
    assert.equal(bar.settings().skippedUpdateVersion, "");
  });

  test("outside the app nothing is asked and nothing listened to", async () => {
    const host = fakeHost({}, false);
    const bar = startBar(host);
    bar.scheduler.advance(3000);
    await settle();
    assert.deepEqual(host.calls, []);
    assert.equal(host.listening("update-skip"), 0);
  });
});

describe("skippedVersionOf", () => {
  test("the payload as text; a missing payload gives the empty text", () => {
    assert.deepEqual(["1.5.0", "", null, undefined, 2].map(skippedVersionOf), ["1.5.0", "", "", "", "2"]);
  });
});

describe("updateResultText and updateWorthPrompting", () => {
  test("read the kinds of answers", () => {
    assert.equal(updateResultText({ kind: "uptodate", current: "1.4.0", version: "1.4.0" }), "You're up to date (v1.4.0)");
    assert.equal(updateResultText(available("1.5.0")), "Update available: Quillomead 1.5.0");
    for (const other of [{ kind: "error" }, { kind: "skipped" }, null, "x"]) {
      assert.equal(updateResultText(other), "Couldn't check — are you online?");
    }
    assert.equal(updateWorthPrompting(available("1.5.0"), ""), true);
    assert.equal(updateWorthPrompting(available("1.5.0"), "1.5.0"), false);
    assert.equal(updateWorthPrompting({ kind: "uptodate", version: "1.5.0" }, ""), false);
    assert.equal(updateWorthPrompting(null, ""), false);
  });
});

describe("manualUpdateCheck", () => {
  /** @type {[string, Record<string, unknown>, boolean, string, string[]][]} */
  const cases = [
    ["up to date", { update_check: { kind: "uptodate", current: "1.4.0", version: "1.4.0", notes: null } }, true, "You're up to date (v1.4.0)", ["update_check"]],
    ["available", { update_check: available("1.5.0") }, true, "Update available: Quillomead 1.5.0", ["update_check", "update_show_prompt"]],
    ["a failed check", { update_check: new Error("Offline.") }, true, "Couldn't check — are you online?", ["update_check"]],
    ["a failed prompt", { update_check: available("1.5.0"), update_show_prompt: new Error("No.") }, true, "Couldn't check — are you online?", ["update_check", "update_show_prompt"]],
    ["outside the app", {}, false, "Couldn't check — are you online?", []],
  ];
  for (const [name, answers, inside, text, sent] of cases) {
    test(`${name}: ${text}`, async () => {
      const host = fakeHost(answers, inside);
      assert.equal(await manualUpdateCheck(host), text);
      assert.deepEqual(commands(host), sent);
      if (sent.length > 0) assert.deepEqual(host.calls[0].args, { manual: true });
    });
  }
});
