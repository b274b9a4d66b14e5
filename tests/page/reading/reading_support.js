// The reading side wired to a talk flow with a scripted host and a speech player under the
// test's control: every speak and prefetch is noted, and the test ends or fails a chunk.

import { ReplyReading } from "../../../dist/assets/core/reading/reply_reading.js";
import { makeTalk } from "../talk/scripted_host.js";

export class FakePlayer {
  constructor() {
    /** @type {{text: string, rate: number, gapMs: number, onDone: () => void, onStop: () => void}[]} */
    this.spoken = [];
    /** @type {string[]} */
    this.prefetched = [];
    this.paused = false;
    this.stops = 0;
  }

  /**
   * @param {string} text @param {number} rate @param {() => void} onDone
   * @param {() => void} onStop @param {number} [gapMs]
   */
  speak(text, rate, onDone, onStop, gapMs = 0) {
    this.paused = false;
    this.spoken.push({ text, rate, gapMs, onDone, onStop });
  }

  /** @param {string} text */
  prefetch(text) {
    this.prefetched.push(text);
  }

  pause() {
    this.paused = true;
  }

  resume() {
    this.paused = false;
  }

  stop() {
    this.stops++;
    this.paused = false;
  }

  /** The chunk being spoken ends (with its silence). */
  finish() {
    this.spoken[this.spoken.length - 1].onDone();
  }

  /** The texts spoken so far. */
  texts() {
    return this.spoken.map((entry) => entry.text);
  }
}

/**
 * A talk flow with the reading side plugged in, opened and ready.
 * @param {Parameters<typeof makeTalk>[0]} [options]
 */
export async function readingWorld(options = {}) {
  const player = new FakePlayer();
  /** @type {boolean[]} */
  const readingViews = [];
  const world = makeTalk({ ...options, settings: { readClaudeReplies: true, ...options.settings } });
  const reading = new ReplyReading({
    player,
    settings: () => /** @type {any} */ (world.settings),
    timers: world.timers.api(),
    onReadingChange: (isReading) => readingViews.push(isReading),
  });
  world.talk.reading = reading.seam();
  reading.attach(world.talk);
  await world.talk.open();
  reading.settingsChanged();
  await world.timers.settle();
  return { ...world, reading, player, readingViews };
}
