// The reading side as the talk flow sees it (the reading queue, the speech player, mini mode and
// reading the selection): nothing is being read unless the test queues texts, and every request
// of the flow is noted.

/** @typedef {import("../../../dist/assets/core/talk/reading_seam.js").ReadingSeam} ReadingSeam */

/** @implements {ReadingSeam} */
export class FakeReading {
  /** @param {{mini?: boolean, queue?: string[]}} [options] */
  constructor({ mini = false, queue = [] } = {}) {
    /** the bar is folded into the mini microphone */
    this.mini = mini;
    /** the spoken texts of the reading queue */
    this.queue = [...queue];
    /** @type {string[]} the flow's requests in order */
    this.events = [];
    this.unfolds = 0;
    this.reads = 0;
  }

  stopSpeech() {
    this.events.push("stop speech");
  }

  queuedSpokenTexts() {
    return this.queue;
  }

  emptyQueue() {
    this.events.push("empty queue");
    this.queue = [];
  }

  clearReadingSource() {
    this.events.push("clear source");
  }

  endReplyReading() {
    this.events.push("end reply");
  }

  isMini() {
    return this.mini;
  }

  leaveMini() {
    this.mini = false;
    this.unfolds++;
  }

  readSelection() {
    this.reads++;
  }
}
