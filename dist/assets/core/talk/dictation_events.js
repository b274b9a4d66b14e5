// The offline dictation of a talk: whether its engine is ready and whether it listens, the
// microphone level, its events during a talk (words, notices, levels, errors), and the note
// about a missing microphone, which unfolds a folded bar once no talk runs.

import { isTalking } from "../talk_state.js";
import * as texts from "./talk_texts.js";

/** @typedef {import("./talk_controller.js").TalkController} TalkController */

export class DictationEvents {
  /** @param {TalkController} flow the talk the dictation belongs to */
  constructor(flow) {
    this.flow = flow;
    /** the speech engine was prepared */
    this.ready = false;
    /** the native dictation listens for the current talk */
    this.active = false;
    /** the microphone level last reported during the talk */
    this.level = 0;
    /** the microphone note, empty when there is none */
    this.micNote = "";
    /** a note came and the bar still has to unfold for it */
    this.unfoldPending = false;
  }

  /** Prepares the speech engine when the bar opens; the status says how that went. */
  async prepare() {
    const { flow } = this;
    if (!flow.insideApp) {
      flow.setStatus(texts.needsAppText);
      return;
    }
    try {
      await flow.host.invoke("prepare_native_dictation");
      this.ready = true;
      flow.setStatus(texts.readyText);
    } catch (failure) {
      flow.setStatus(texts.engineFailedText(flow.errorText(failure)));
    }
  }

  /** The talk asks the native dictation to start: its events count from now. */
  starting() {
    this.active = true;
  }

  /** The native dictation ended or never started: its events no longer count. */
  ended() {
    this.active = false;
  }

  /** Stops the native dictation; its answer does not matter. */
  stop() {
    this.active = false;
    this.flow.send("stop_native_dictation");
  }

  /** A talk begins or ends: no level is shown. */
  resetLevel() {
    this.level = 0;
  }

  /** @param {unknown} payload {text, isFinal} */
  onSpeech(payload) {
    const { flow } = this;
    if (!this.active || typeof payload !== "object" || payload === null) return;
    const { text, isFinal } = /** @type {{text?: unknown, isFinal?: unknown}} */ (payload);
    if (typeof text !== "string" || typeof isFinal !== "boolean") return;
    flow.showWords(flow.tracker.update({ text, isFinal }));
    flow.typing.resultArrived(isFinal);
  }

  /** @param {unknown} payload */
  onNotice(payload) {
    if (this.active && typeof payload === "string") this.flow.setStatus(payload);
  }

  /** @param {unknown} payload */
  onLevel(payload) {
    const { flow } = this;
    if (!this.active || typeof payload !== "number" || !Number.isFinite(payload)) return;
    this.level = payload;
    flow.countdown.levelHeard(payload);
    flow.changed();
  }

  /** @param {unknown} payload */
  onError(payload) {
    const { flow } = this;
    if (!this.active || typeof payload !== "string") return;
    this.active = false;
    flow.recorder.cancel();
    flow.setState("idle");
    flow.setStatus(texts.dictationErrorText(payload));
  }

  /** @param {unknown} payload the note, empty when the microphone is back */
  onMicMissing(payload) {
    const { flow } = this;
    if (typeof payload !== "string") return;
    this.micNote = payload;
    flow.changed();
    if (payload === "") return;
    flow.flashStatus(payload);
    this.unfoldPending = true;
    this.unfoldForNote();
  }

  /** The OK button of the microphone note. */
  dismissNote() {
    this.micNote = "";
    this.flow.changed();
  }

  /** Unfolds the bar for a new note once no talk runs. */
  unfoldForNote() {
    const { flow } = this;
    if (!this.unfoldPending || isTalking(flow.state)) return;
    this.unfoldPending = false;
    if (flow.reading.isMini()) flow.reading.leaveMini();
  }
}
