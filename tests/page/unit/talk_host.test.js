import assert from "node:assert/strict";
import { test } from "node:test";

import { OUTSIDE_APP_TEXT, talkHost } from "../../../dist/assets/host/talk_host.js";

test("outside the app every call is refused and no event comes", async () => {
  const host = talkHost(null);
  assert.equal(host.insideApp, false);
  await assert.rejects(host.invoke("press_log", { text: "x" }), new Error(OUTSIDE_APP_TEXT));
  await assert.rejects(host.shell("clipboardWriteText", { text: "x" }), new Error(OUTSIDE_APP_TEXT));
  const remove = await host.listen("native-speech", () => assert.fail("no event outside the app"));
  remove();
});

test("inside the app the calls go to the bridge as they are", async () => {
  /** @type {unknown[][]} */
  const calls = [];
  const bridge = /** @type {any} */ ({
    invoke: async (/** @type {unknown[]} */ ...args) => {
      calls.push(["invoke", ...args]);
      return "answer";
    },
    shell: async (/** @type {unknown[]} */ ...args) => {
      calls.push(["shell", ...args]);
      return null;
    },
    listen: async (/** @type {string} */ event) => {
      calls.push(["listen", event]);
      return () => calls.push(["unlisten", event]);
    },
  });
  const host = talkHost(bridge);
  assert.equal(host.insideApp, true);
  assert.equal(await host.invoke("type_into_typing_target", { text: "Hi ", pressEnter: false }), "answer");
  assert.equal(await host.shell("shortcutRegister", { shortcut: "F8" }), null);
  (await host.listen("shortcut", () => {}))();
  assert.deepEqual(calls, [
    ["invoke", "type_into_typing_target", { text: "Hi ", pressEnter: false }],
    ["shell", "shortcutRegister", { shortcut: "F8" }],
    ["listen", "shortcut"],
    ["unlisten", "shortcut"],
  ]);
});
