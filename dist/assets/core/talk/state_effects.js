// The native effects bound to the talk state: the native side hears whether the user is talking,
// other programs are muted while recording, and the sibling voice reader is paused during a talk.
// Each change of state is seen once, in order, right after the step that made it.

import { isTalking } from "../talk_state.js";
import { VoiceReaderPauser } from "./voice_reader_pauser.js";

/** @typedef {import("../talk_state.js").TalkState} TalkState */

/**
 * @typedef {object} EffectsDependencies
 * @property {(command: string, args?: Record<string, unknown>) => void} send a command whose
 *   answer and failure do not matter
 * @property {(command: string, args?: Record<string, unknown>) => Promise<unknown>} invoke
 * @property {import("./talk_dependencies.js").TalkTimers} timers
 */

export class StateEffects {
  /** @param {EffectsDependencies} deps */
  constructor({ send, invoke, timers }) {
    this.send = send;
    this.timers = timers;
    this.pauser = new VoiceReaderPauser(invoke);
    /** @type {[TalkState, TalkState][]} changes of state whose effects are still due */
    this.due = [];
    /** @type {unknown} */
    this.timer = null;
  }

  /** The bar opened: nobody is talking yet. */
  opened() {
    this.send("set_talk_state", { talking: false });
  }

  /** A talk starts: the voice reader pauses. */
  talkStarted() {
    this.pauser.talkStarted();
  }

  /**
   * @param {TalkState} from
   * @param {TalkState} to
   */
  stateChanged(from, to) {
    this.due.push([from, to]);
    if (this.timer === null) {
      this.timer = this.timers.setTimeout(() => {
        this.timer = null;
        this.runDue();
      }, 0);
    }
  }

  /** The effects of the changes so far, each change seen once, in order. */
  runDue() {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
    const due = this.due;
    this.due = [];
    for (const [from, to] of due) {
      if (isTalking(from) !== isTalking(to)) {
        this.send("set_talk_state", { talking: isTalking(to) });
      }
      if (to === "recording") this.send("mute_other_programs");
      if (from === "recording") this.send("unmute_other_programs");
      if (to === "idle" || to === "response") this.pauser.talkEnded();
    }
  }

  /**
   * The bar goes away: nobody talks, nothing stays muted or paused.
   * @param {TalkState} state the state it goes away in
   */
  closed(state) {
    this.runDue();
    this.send("set_talk_state", { talking: false });
    if (state === "recording") this.send("unmute_other_programs");
    this.pauser.talkEnded();
  }
}
