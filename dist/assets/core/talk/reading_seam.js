// What the talk flow needs of the reading side (the reading queue and the speech player), of
// mini mode and of reading the selection. nothingBeingRead() is the seam with none of them:
// nothing is being read, the bar is never folded and nothing is selected.
//
// The seam: the bar (ui/companion_root.js) hands one ReadingSeam to the talk flow as its
// `reading`; a module that reads aloud (core/reading/reply_reading.js), folds the bar or reads
// the selection replaces the matching members of nothingBeingRead() and keeps the others. It drives the flow back through
// the controller's readingTakesOver(), enterState(), setStatus(), beginRun(), currentRun() and the
// typing's lastTyped.

/**
 * @typedef {object} ReadingSeam
 * @property {() => void} stopSpeech stop the speech player; nothing is being read afterwards
 * @property {() => string[]} queuedSpokenTexts the spoken text of every chunk in the reading queue
 * @property {() => void} emptyQueue empty the reading queue
 * @property {() => void} clearReadingSource forget the selection or dropped text being read
 * @property {() => void} endReplyReading the loaded reading is no longer a Claude reply
 * @property {() => boolean} isMini the bar is folded into the mini microphone
 * @property {() => void} leaveMini unfold the bar
 * @property {() => void} readSelection read the highlighted selection aloud
 */

/** @returns {ReadingSeam} */
export function nothingBeingRead() {
  return {
    stopSpeech() {},
    queuedSpokenTexts: () => [],
    emptyQueue() {},
    clearReadingSource() {},
    endReplyReading() {},
    isMini: () => false,
    leaveMini() {},
    readSelection() {},
  };
}
