// Pauses the sibling voice reader while the user talks and resumes it once for every pause it
// confirmed, also when the confirmation arrives after the talk ended.

/**
 * @typedef {(command: string, args?: Record<string, unknown>) => Promise<unknown>} Invoke
 */

export class VoiceReaderPauser {
  /** @param {Invoke} invoke */
  constructor(invoke) {
    this.invoke = invoke;
    this.talking = false;
    this.paused = false;
  }

  talkStarted() {
    this.talking = true;
    this.invoke("pause_voice_reader").then(
      (answer) => {
        if (answer !== true) return;
        this.paused = true;
        if (!this.talking) this.talkEnded();
      },
      () => {},
    );
  }

  talkEnded() {
    this.talking = false;
    if (!this.paused) return;
    this.paused = false;
    this.invoke("resume_voice_reader").catch(() => {});
  }
}
