// The start of a talk: Talk, a talk key or the mini microphone asks for one; the words of the
// talk before and what was being read are dropped, the typing target is captured and the
// dictation (the program's, or the web view's own outside it) starts listening.

import * as texts from "./talk_texts.js";
import { stringsOf } from "./talk_typing.js";

/** @typedef {import("./talk_controller.js").TalkController} TalkController */
/** @typedef {import("./talk_dependencies.js").TypingTarget} TypingTarget */

/** @param {unknown} answer */
function asTypingTarget(answer) {
  if (typeof answer !== "object" || answer === null) return null;
  const { title, isClaude } = /** @type {{title?: unknown, isClaude?: unknown}} */ (answer);
  if (typeof title !== "string") return null;
  return { title, isClaude: isClaude === true };
}

const ignore = () => {};

export class TalkStart {
  /** @param {TalkController} flow the talk to start */
  constructor(flow) {
    this.flow = flow;
    /** @type {TypingTarget | null} the window the talk's words go into, captured at its start */
    this.typingTarget = null;
    /** @type {string[]} texts being read aloud at the talk's start: echo references */
    this.readerTexts = [];
    /** a press is inside its start */
    this.startingAlready = false;
  }

  /** Starts a talk unless one is starting, recording or typing. */
  async press() {
    const { flow } = this;
    const state = flow.state;
    if (
      this.startingAlready ||
      state === "starting" ||
      state === "typing" ||
      state === "recording"
    ) {
      flow.pressLog(texts.pressIgnoredLine(state, this.startingAlready));
      if (state === "typing") flow.flashStatus(texts.stillTypingText);
      return;
    }
    flow.pressLog(texts.pressStartsLine(state));
    this.startingAlready = true;
    try {
      await this.begin();
    } finally {
      this.startingAlready = false;
      flow.pressLog(texts.startDoneLine(flow.state));
    }
  }

  /** The start itself: a new run whose steps give up when a stop, reading or newer talk came. */
  async begin() {
    const { flow } = this;
    const run = flow.beginRun();
    flow.effects.runDue();
    flow.reading.stopSpeech();
    flow.recorder.cancel();
    this.readerTexts = [...flow.reading.queuedSpokenTexts()];
    if (flow.insideApp) {
      flow.effects.talkStarted();
      flow.host.invoke("claude_reply_state").then((answer) => this.addReplyTexts(answer), ignore);
    }
    flow.reading.emptyQueue();
    flow.reading.clearReadingSource();
    flow.clearTalk();
    flow.tracker.reset();
    flow.countdown.restart();
    flow.changed();

    /** @type {TypingTarget | null} */
    let target = null;
    if (flow.insideApp) {
      try {
        target = asTypingTarget(await flow.host.invoke("capture_typing_target"));
      } catch {
        target = null;
      }
    }
    this.typingTarget = target;
    const title = target === null ? null : target.title;
    flow.send("show_bar_without_focus");
    flow.setState("starting");
    flow.setStatus(texts.startingMessage(title));
    if (title !== null) flow.send("return_to_typing_target");

    try {
      if (flow.insideApp) {
        flow.dictation.starting();
        try {
          await flow.host.invoke("start_native_dictation");
        } catch (failure) {
          if (!run.isCurrent()) return;
          flow.dictation.ended();
          flow.setState("idle");
          flow.setStatus(texts.dictationStartFailedText(flow.errorText(failure)));
          return;
        }
        if (!run.isCurrent()) {
          flow.dictation.ended();
          await flow.host.invoke("stop_native_dictation").catch(ignore);
          return;
        }
      } else {
        await flow.recorder.start(
          () => this.onRecorderActivity(),
          (text) => flow.showWords(text),
        );
        if (!run.isCurrent()) {
          flow.recorder.cancel();
          return;
        }
      }
      flow.setState("recording");
      flow.setStatus(texts.listeningMessage(title, flow.settings().continuousListening));
    } catch (failure) {
      if (!run.isCurrent()) return;
      flow.dictation.stop();
      flow.setState("idle");
      flow.setStatus(texts.microphoneRequiredText(flow.errorText(failure)));
    }
  }

  /** @param {unknown} answer the Claude reply state */
  addReplyTexts(answer) {
    if (typeof answer !== "object" || answer === null) return;
    const { recent, latest } = /** @type {{recent?: unknown, latest?: unknown}} */ (answer);
    this.readerTexts.push(...stringsOf(recent));
    if (typeof latest === "string") this.readerTexts.push(latest);
  }

  /** The web view's recorder heard sound. */
  onRecorderActivity() {
    if (this.flow.heardWords) this.flow.countdown.soundHeard();
  }
}
