// Frames and timers in virtual time.

export class FakeScheduler {
  constructor() {
    this.now = 0;
    /** @type {(() => void)[]} */
    this.frames = [];
    /** @type {Map<number, {at: number, callback: () => void}>} */
    this.timers = new Map();
    this.lastTimer = 0;
  }

  /** @param {() => void} callback */
  nextFrame(callback) {
    this.frames.push(callback);
  }

  /** @param {() => void} callback @param {number} ms */
  setTimer(callback, ms) {
    const id = ++this.lastTimer;
    this.timers.set(id, { at: this.now + ms, callback });
    return id;
  }

  /** @param {unknown} id */
  clearTimer(id) {
    this.timers.delete(/** @type {number} */ (id));
  }

  /** Runs the frames queued so far. */
  runFrame() {
    const frames = this.frames;
    this.frames = [];
    for (const frame of frames) frame();
  }

  /** @param {number} ms moves the clock on, firing the timers that fall due in order */
  advance(ms) {
    const end = this.now + ms;
    for (;;) {
      const due = [...this.timers.entries()]
        .filter(([, timer]) => timer.at <= end)
        .sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      this.timers.delete(due[0]);
      this.now = due[1].at;
      due[1].callback();
    }
    this.now = end;
  }

  /** Binds the methods so the object can be handed over as a FlashScheduler. */
  asScheduler() {
    return {
      nextFrame: this.nextFrame.bind(this),
      setTimer: this.setTimer.bind(this),
      clearTimer: this.clearTimer.bind(this),
    };
  }
}
