// The web view's speech synthesis under the test's control, for the page in headless Chromium:
// run in the page before its own scripts (openPage's setUp). Every utterance the page speaks is
// kept in window.__synthesis (its text in `said`, the utterance itself in `utterances`, so that a
// test can end it through its onend); speaking and pausing change the state as the browser's do.

export function fakeSpeechSynthesis() {
  const scope = /** @type {any} */ (window);
  const record = {
    said: /** @type {string[]} */ ([]),
    utterances: /** @type {any[]} */ ([]),
  };
  scope.__synthesis = record;
  scope.SpeechSynthesisUtterance = class {
    /** @param {string} text */
    constructor(text) {
      this.text = text;
      this.rate = 1;
      /** @type {any} */
      this.onstart = null;
      /** @type {any} */
      this.onend = null;
      /** @type {any} */
      this.onerror = null;
    }
  };
  const synthesis = {
    speaking: false,
    pending: false,
    paused: false,
    /** @param {any} utterance */
    speak(utterance) {
      record.said.push(utterance.text);
      record.utterances.push(utterance);
      synthesis.speaking = true;
    },
    cancel() {
      synthesis.speaking = false;
    },
    pause() {
      synthesis.paused = true;
    },
    resume() {
      synthesis.paused = false;
    },
  };
  Object.defineProperty(window, "speechSynthesis", { value: synthesis, configurable: true });
}
