import assert from "node:assert/strict";
import { test } from "node:test";

import { createStore } from "../../../dist/assets/core/store.js";

test("a change reaches every listener with the new state", () => {
  const store = createStore({ a: 1, b: "x" });
  /** @type {unknown[]} */
  const seen = [];
  store.subscribe((state) => seen.push(state));
  store.update({ a: 2 });
  store.update((state) => ({ b: state.b + "y" }));
  assert.deepEqual(seen, [
    { a: 2, b: "x" },
    { a: 2, b: "xy" },
  ]);
  assert.deepEqual(store.get(), { a: 2, b: "xy" });
});

test("an update that changes nothing tells nobody and keeps the same state object", () => {
  const store = createStore({ a: 1, list: [1] });
  const before = store.get();
  let calls = 0;
  store.subscribe(() => calls++);
  store.update({ a: 1, list: before.list });
  assert.equal(calls, 0);
  assert.equal(store.get(), before);
});

test("an unsubscribed listener hears nothing more", () => {
  const store = createStore({ a: 1 });
  let calls = 0;
  const unsubscribe = store.subscribe(() => calls++);
  store.update({ a: 2 });
  unsubscribe();
  store.update({ a: 3 });
  assert.equal(calls, 1);
});
