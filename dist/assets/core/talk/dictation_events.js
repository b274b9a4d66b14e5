// The offline dictation's events during a talk: words, notices, microphone levels, errors, and
// the note about a missing microphone, which unfolds a folded bar once no talk runs.

import { isTalking } from "../talk_state.js";
import * as texts from "./talk_texts.js";

/** @typedef {import("./talk_controller.js").TalkController} TalkController */

export class DictationEvents {
  /** @param {TalkController} flow the talk the dictation belongs to */
  constructor(flow) {
    this.flow = flow;
    /** the microphone note, empty when there is none */
    this.micNote = "";
    /** a note came and the bar still has to unfold for it */
    this.unfoldPending = false;
  }

  /** @param {unknown} payload {text, isFinal} */
  onSpeech(payload) {
    const { flow } = this;
    if (!flow.nativeActive || typeof payload !== "object" || payload === null) return;
    const { text, isFinal } = /** @type {{text?: unknown, isFinal?: unknown}} */ (payload);
    if (typeof text !== "string" || typeof isFinal !== "boolean") return;
    flow.showWords(flow.tracker.update({ text, isFinal }));
    flow.typing.resultArrived(isFinal);
  }

  /** @param {unknown} payload */
  onNotice(payload) {
    if (this.flow.nativeActive && typeof payload === "string") this.flow.setStatus(payload);
  }

  /** @param {unknown} payload */
  onLevel(payload) {
    const { flow } = this;
    if (!flow.nativeActive || typeof payload !== "number" || !Number.isFinite(payload)) return;
    flow.micLevel = payload;
    flow.countdown.levelHeard(payload);
    flow.changed();
  }

  /** @param {unknown} payload */
  onError(payload) {
    const { flow } = this;
    if (!flow.nativeActive || typeof payload !== "string") return;
    flow.nativeActive = false;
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
