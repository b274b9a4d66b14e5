import assert from "node:assert/strict";
import { test } from "node:test";

import { createListenerScope } from "../../../dist/assets/core/listener_scope.js";

/** A listen function whose registrations complete when the test says so. */
function deferredListen() {
  /** @type {{event: string, handler: Function, complete: () => void}[]} */
  const registrations = [];
  /** @type {Set<Function>} */
  const active = new Set();
  /** @type {import("../../../dist/assets/core/listener_scope.js").ListenFunction} */
  const listen = (event, handler) =>
    new Promise((resolve) => {
      registrations.push({
        event,
        handler,
        complete: () => {
          active.add(handler);
          resolve(() => active.delete(handler));
        },
      });
    });
  return { listen, registrations, active };
}

test("dispose removes every handler the scope registered", async () => {
  const fake = deferredListen();
  const scope = createListenerScope(fake.listen);
  const first = scope.listen("one", () => {});
  const second = scope.listen("two", () => {});
  for (const registration of fake.registrations) registration.complete();
  await Promise.all([first, second]);
  assert.equal(fake.active.size, 2);
  scope.dispose();
  assert.equal(fake.active.size, 0);
});

test("a registration that completes after dispose is removed as soon as it completes", async () => {
  const fake = deferredListen();
  const scope = createListenerScope(fake.listen);
  const pending = scope.listen("late", () => {});
  scope.dispose();
  fake.registrations[0].complete();
  await pending;
  assert.equal(fake.active.size, 0);
});

test("a handler hears nothing once its scope is disposed", async () => {
  const fake = deferredListen();
  const scope = createListenerScope(fake.listen);
  /** @type {unknown[]} */
  const heard = [];
  const pending = scope.listen("event", (event) => heard.push(event.payload));
  fake.registrations[0].complete();
  await pending;
  const deliver = /** @type {(event: unknown) => void} */ (fake.registrations[0].handler);
  deliver({ event: "event", payload: 1 });
  scope.dispose();
  deliver({ event: "event", payload: 2 });
  assert.deepEqual(heard, [1]);
});

test("after dispose nothing new is registered", async () => {
  const fake = deferredListen();
  const scope = createListenerScope(fake.listen);
  scope.dispose();
  await scope.listen("event", () => {});
  assert.equal(fake.registrations.length, 0);
});

test("a registration made elsewhere is kept: removed on dispose, or when it completes after", async () => {
  for (const completesAfterDispose of [false, true]) {
    const fake = deferredListen();
    const scope = createListenerScope(() => Promise.reject(new Error("not used")));
    const kept = scope.keep(fake.listen("shortcut", () => {}));
    if (!completesAfterDispose) {
      fake.registrations[0].complete();
      await kept;
      assert.equal(fake.active.size, 1);
    }
    scope.dispose();
    if (completesAfterDispose) {
      fake.registrations[0].complete();
      await kept;
    }
    assert.equal(fake.active.size, 0, String(completesAfterDispose));
  }
});
