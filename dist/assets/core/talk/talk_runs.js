// The runs of the talk flow: each talk, stop and reading begins a run, and a step that waited
// goes on only while its run is still the current one. A run is a token, told apart by identity.

/**
 * @typedef {object} TalkRun
 * @property {() => boolean} isCurrent no talk, stop or reading has begun since this run
 */

export class TalkRuns {
  constructor() {
    /** @type {TalkRun} */
    this.latest = this.begin();
  }

  /**
   * Begins a new run; every run before it is over.
   * @returns {TalkRun}
   */
  begin() {
    /** @type {TalkRun} */
    const run = Object.freeze({ isCurrent: () => this.latest === run });
    this.latest = run;
    return run;
  }

  /** @returns {TalkRun} the run that goes on now */
  current() {
    return this.latest;
  }
}
