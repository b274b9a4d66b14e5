import assert from "node:assert/strict";
import { test } from "node:test";

import { OUTSIDE_APP_TEXT, talkHost } from "../../../dist/assets/host/talk_host.js";

test("outside the app every call is refused and no event comes", async () => {
  const host = talkHost(null);
  assert.equal(host.insideApp, false);
  await assert.rejects(host.invoke("press_log", { text: "x" }), new Error(OUTSIDE_APP_TEXT));
  await assert.rejects(host.shortcuts(), new Error(OUTSIDE_APP_TEXT));
  await assert.rejects(host.clipboard(), new Error(OUTSIDE_APP_TEXT));
  const remove = await host.listen("native-speech", () => assert.fail("no event outside the app"));
  remove();
});

test("inside the app the calls go to the bridge and its bindings as they are", async () => {
  /** @type {unknown[][]} */
  const calls = [];
  const shortcuts = { name: "the shortcut binding" };
  const clipboard = { name: "the clipboard binding" };
  const bridge = /** @type {any} */ ({
    invoke: async (/** @type {unknown[]} */ ...args) => {
      calls.push(["invoke", ...args]);
      return "answer";
    },
    listen: async (/** @type {string} */ event) => {
      calls.push(["listen", event]);
      return () => calls.push(["unlisten", event]);
    },
    shortcuts: async () => shortcuts,
    clipboard: async () => clipboard,
  });
  const host = talkHost(bridge);
  assert.equal(host.insideApp, true);
  assert.equal(await host.invoke("type_into_typing_target", { text: "Hi ", pressEnter: false }), "answer");
  (await host.listen("shortcut", () => {}))();
  assert.equal(await host.shortcuts(), shortcuts);
  assert.equal(await host.clipboard(), clipboard);
  assert.deepEqual(calls, [
    ["invoke", "type_into_typing_target", { text: "Hi ", pressEnter: false }],
    ["listen", "shortcut"],
    ["unlisten", "shortcut"],
  ]);
});
