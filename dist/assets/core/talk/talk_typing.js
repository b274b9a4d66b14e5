// The end of a talk and the chunks of continuous listening: the words are tidied, what the voice
// reader said is dropped, and the rest is typed into the typing target; words that cannot be
// typed are kept. One finish or chunk types at a time; the typing owns its busy mark and the
// text typed last.

import { countWords, tidyDictation } from "./dictation_words.js";
import { filterEcho } from "./echo_filter.js";
import * as texts from "./talk_texts.js";

/** @typedef {import("./talk_controller.js").TalkController} TalkController */

const settleAfterStopMs = 250;
const recentTextsLimitMs = 800;
const finalResultWaitMs = 3000;

/** @param {unknown} value */
export function stringsOf(value) {
  return Array.isArray(value) ? value.filter((item) => typeof item === "string") : [];
}

export class TalkTyping {
  /** @param {TalkController} flow the talk whose words are typed */
  constructor(flow) {
    this.flow = flow;
    /** a finish or a chunk is being typed */
    this.busy = false;
    /** the text typed last */
    this.lastTyped = "";
    /** a chunk waits for the final result of an interim text */
    this.finishingLastWords = false;
    /** @type {unknown} the wait for that final result */
    this.finishTimer = null;
  }

  /** Ends a wait for the last words, if one runs. */
  cancelLastWordsWait() {
    this.finishingLastWords = false;
    if (this.finishTimer !== null) this.flow.timers.clearTimeout(this.finishTimer);
    this.finishTimer = null;
  }

  /** Ends the talk: stops the dictation and types its words into the target. */
  async finishTalk() {
    const { flow } = this;
    flow.send("mark_talk_released");
    if (this.busy) return;
    this.busy = true;
    flow.keys.letGo();
    const run = flow.currentRun();
    const target = flow.start.typingTarget;
    flow.setState("typing");
    flow.hideLiveText();
    flow.setStatus(texts.typingText);
    // The words that would be lost if a step failed now.
    let unsent = "";
    try {
      if (flow.dictation.active) {
        await flow.host.invoke("stop_native_dictation");
        await flow.sleep(settleAfterStopMs);
        flow.dictation.ended();
      }
      const recording = await flow.recorder.stop();
      flow.dictation.resetLevel();
      const text = tidyDictation(
        recording.transcription !== "" ? recording.transcription : flow.chunkText,
      );
      unsent = text;
      if (!run.isCurrent()) return;
      if (text === "") {
        flow.setState("idle");
        flow.pressLog(texts.noWordsLine);
        flow.setStatus(texts.noWordsText);
        return;
      }
      const kept = await this.dropReaderEcho(text);
      unsent = kept;
      if (!run.isCurrent()) return;
      if (kept === "") {
        flow.setState("idle");
        flow.pressLog(texts.onlyReaderLine);
        flow.setStatus(texts.onlyReaderText);
        return;
      }
      await this.type(kept);
      unsent = "";
      const title = target === null ? "the window" : target.title;
      flow.pressLog(texts.typedLine(countWords(kept), title));
      if (this.mayConclude(run)) {
        flow.setState("idle");
        flow.setStatus(
          flow.settings().readClaudeReplies === true && target !== null && target.isClaude
            ? texts.typedForClaudeText
            : texts.typedIntoText(title),
        );
      }
    } catch (failure) {
      const conclude = this.mayConclude(run);
      if (conclude) flow.setState("idle");
      flow.pressLog(texts.finishFailedLine(flow.errorText(failure)));
      const words =
        unsent !== "" ? unsent : run.isCurrent() ? tidyDictation(flow.chunkText) : "";
      if (words !== "") flow.kept.keep(words, failure, target, conclude);
      else if (conclude) flow.setStatus(flow.errorText(failure));
    } finally {
      this.busy = false;
    }
  }

  /**
   * A finish that waited may still set the state and the status: its talk is still the current
   * one, or nothing else has started since a stop.
   * @param {import("./talk_runs.js").TalkRun} run
   */
  mayConclude(run) {
    return run.isCurrent() || this.flow.state === "idle";
  }

  /** "➤" and the end of the countdown. */
  insertNow() {
    if (this.flow.settings().continuousListening) this.insertChunk();
    else this.finishTalk();
  }

  /** Types the current chunk while the dictation keeps listening. */
  async insertChunk() {
    const { flow } = this;
    if (this.busy) return;
    if (flow.dictation.active && flow.tracker.hasPending()) {
      if (!this.finishingLastWords) this.waitForLastWords();
      return;
    }
    this.cancelLastWordsWait();
    this.busy = true;
    const run = flow.currentRun();
    try {
      const text = tidyDictation(flow.nextChunk());
      if (text === "" || !run.isCurrent()) return;
      const kept = await this.dropReaderEcho(text);
      if (!run.isCurrent()) return;
      if (kept === "") {
        flow.setStatus(texts.onlyReaderChunkText);
        return;
      }
      try {
        await this.type(kept);
      } catch (failure) {
        flow.kept.keep(kept, failure, flow.start.typingTarget);
        return;
      }
      flow.kept.chunkTyped();
      if (run.isCurrent() && flow.state === "recording") flow.setStatus(texts.insertedText);
    } catch (failure) {
      flow.setStatus(flow.errorText(failure));
    } finally {
      this.busy = false;
    }
  }

  /** The chunk waits for the final result of its interim text, at most a while. */
  waitForLastWords() {
    const { flow } = this;
    this.cancelLastWordsWait();
    this.finishingLastWords = true;
    flow.setStatus(texts.finishingLastWordsText);
    this.finishTimer = flow.timers.setTimeout(() => {
      this.finishTimer = null;
      if (!this.finishingLastWords || !flow.dictation.active) return;
      this.finishingLastWords = false;
      flow.tracker.acceptPending();
      this.insertChunk();
    }, finalResultWaitMs);
  }

  /**
   * A final result arrived: a chunk that waited for it is typed now.
   * @param {boolean} isFinal
   */
  resultArrived(isFinal) {
    if (!this.finishingLastWords || !isFinal || this.flow.tracker.hasPending()) return;
    this.cancelLastWordsWait();
    this.insertChunk();
  }

  /**
   * Types the words into the typing target; the last typed text is noted.
   * @param {string} words
   */
  async type(words) {
    const { flow } = this;
    await flow.host.invoke("type_into_typing_target", {
      text: words,
      pressEnter: flow.settings().pressEnterAfterTyping === true,
    });
    this.lastTyped = words;
  }

  /**
   * The text without the stretches that repeat what was being read aloud or Claude's recent texts.
   * @param {string} text
   * @returns {Promise<string>}
   */
  async dropReaderEcho(text) {
    const recent = this.flow.insideApp ? await this.recentClaudeTexts() : [];
    return filterEcho(text, [...this.flow.start.readerTexts, ...recent]).kept;
  }

  /** @returns {Promise<string[]>} the transcript texts, or none when they take too long */
  recentClaudeTexts() {
    const { host, timers } = this.flow;
    return new Promise((resolve) => {
      const timer = timers.setTimeout(() => resolve([]), recentTextsLimitMs);
      host.invoke("recent_claude_texts").then(
        (answer) => {
          timers.clearTimeout(timer);
          resolve(stringsOf(answer));
        },
        () => {
          timers.clearTimeout(timer);
          resolve([]);
        },
      );
    });
  }
}
