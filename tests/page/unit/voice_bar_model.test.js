import assert from "node:assert/strict";
import { test } from "node:test";

import { COMPANION_ACTIVE_KEY, markCompanionActive } from "../../../dist/assets/core/companion_marker.js";
import { defaultSettings, settingsKey } from "../../../dist/assets/core/settings.js";
import { createVoiceBarModel } from "../../../dist/assets/core/voice_bar_model.js";
import { FakeScheduler } from "../support/fake_scheduler.js";
import { FakeStorage } from "../support/fake_storage.js";

const KEY = settingsKey("Primary Reader");

/** @param {FakeStorage} storage */
function model(storage, scheduler = new FakeScheduler()) {
  return createVoiceBarModel({
    readerName: "Primary Reader",
    companion: true,
    storage,
    scheduler: scheduler.asScheduler(),
  });
}

test("a new bar is idle, waits for the engine and counts from the stored pause", () => {
  const storage = new FakeStorage({ [KEY]: JSON.stringify({ silenceSeconds: 4 }) });
  const state = model(storage).store.get();
  assert.equal(state.talkState, "idle");
  assert.equal(state.statusText, "Starting the speech engine…");
  assert.equal(state.engineReady, false);
  assert.equal(state.countdownSeconds, 4);
  assert.equal(state.settings.silenceSeconds, 4);
  assert.equal(state.settingsOpen, false);
  assert.equal(state.companion, true);
});

test("applySettings makes the record current and stores it", () => {
  const storage = new FakeStorage();
  const bar = model(storage);
  /** @type {boolean[]} */
  const seen = [];
  bar.store.subscribe((state) => seen.push(state.settings.continuousListening));
  bar.applySettings({ ...bar.settings(), continuousListening: true });
  assert.equal(bar.settings().continuousListening, true);
  assert.deepEqual(seen, [true]);
  assert.equal(JSON.parse(/** @type {string} */ (storage.getItem(KEY))).continuousListening, true);
});

test("a failed save leaves the change in effect for the running page", () => {
  const storage = new FakeStorage();
  const bar = model(storage);
  storage.failingWrites = "all";
  bar.applySettings({ ...defaultSettings, silenceSeconds: 6 });
  assert.equal(bar.settings().silenceSeconds, 6);
  assert.equal(storage.getItem(KEY), null);
});

test("the settings button toggles the panel state", () => {
  const bar = model(new FakeStorage());
  bar.toggleSettings();
  assert.equal(bar.store.get().settingsOpen, true);
  bar.toggleSettings();
  assert.equal(bar.store.get().settingsOpen, false);
});

test("flashStatus shows the text and flashes the bar's shell", () => {
  const scheduler = new FakeScheduler();
  const bar = model(new FakeStorage(), scheduler);
  bar.flashStatus("Still typing the last words, so Talk did not start. Press Talk again in a moment.");
  assert.equal(
    bar.store.get().statusText,
    "Still typing the last words, so Talk did not start. Press Talk again in a moment.",
  );
  scheduler.runFrame();
  assert.equal(bar.store.get().flashing, true);
  scheduler.advance(900);
  assert.equal(bar.store.get().flashing, false);
});

test("the companion marker reads true, and a storage failure is ignored", () => {
  const storage = new FakeStorage();
  markCompanionActive(storage);
  assert.equal(COMPANION_ACTIVE_KEY, "dim-fern-companion-active");
  assert.equal(storage.getItem(COMPANION_ACTIVE_KEY), "true");
  const broken = new FakeStorage();
  broken.failingWrites = "all";
  assert.doesNotThrow(() => markCompanionActive(broken));
});
