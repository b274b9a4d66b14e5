import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  applyPronunciations,
  escapeRegExp,
  loadPronunciations,
  loadVoiceModel,
  saveVoiceModel,
  voiceCatalog,
  voiceLabel,
  voiceRowOptions,
} from "../../../dist/assets/core/reading/voices.js";
import { FakeStorage } from "../support/fake_storage.js";
import { FakeTimers, ScriptedHost, startTime } from "../talk/scripted_host.js";

/** @param {unknown} list */
const stored = (list) => new FakeStorage({ "vmg-pronunciations": JSON.stringify(list) });
/** @param {string} text @param {unknown} list */
const pronounce = (text, list) => applyPronunciations(text, loadPronunciations(stored(list)));

describe("voices", () => {
  test("the stored choice, the default and the labels", () => {
    assert.equal(voiceCatalog.length, 6);
    const empty = new FakeStorage();
    assert.equal(loadVoiceModel(empty), "en_GB-cori-high.onnx");
    assert.equal(voiceLabel(loadVoiceModel(empty)), "Cori (British)");
    assert.equal(voiceLabel("en_GB-northern_english_male-medium.onnx"), "Northern (Northern English)");
    const failing = new FakeStorage({ "vmg-voice-model": "en_US-ryan-high.onnx" });
    failing.failingReads = "all";
    assert.equal(loadVoiceModel(failing), "en_GB-cori-high.onnx");
    const mine = new FakeStorage();
    saveVoiceModel(mine, "my-voice.onnx");
    assert.equal(mine.items.get("vmg-voice-model"), "my-voice.onnx");
    assert.equal(loadVoiceModel(mine), "my-voice.onnx");
    assert.equal(voiceLabel("my-voice.onnx"), "my-voice");
    assert.equal(voiceLabel("EN_GB-cori-high.onnx"), "EN_GB-cori-high");
    mine.failingWrites = "all";
    assert.doesNotThrow(() => saveVoiceModel(mine, "other.onnx"));
  });
});

test("the Voice row keeps its own list when the program has no list of installed voices", async () => {
  const timers = new FakeTimers(startTime);
  const refusing = new ScriptedHost(timers);
  assert.deepEqual(await voiceRowOptions("my-voice.onnx", refusing), [{ value: "my-voice.onnx", text: "my-voice" }]);
  assert.equal(refusing.last("installed_piper_voices")?.name, "installed_piper_voices");
  const listing = new ScriptedHost(timers, { answers: { installed_piper_voices: ["en_US-ryan-high.onnx", 7, "x.onnx"] } });
  assert.deepEqual(await voiceRowOptions("en_GB-cori-high.onnx", listing), [
    { value: "en_US-ryan-high.onnx", text: "Ryan (American)" },
    { value: "x.onnx", text: "x" },
  ]);
  const empty = new ScriptedHost(timers, { answers: { installed_piper_voices: [] } });
  assert.deepEqual(
    (await voiceRowOptions("en_GB-cori-high.onnx", empty)).map((option) => option.value),
    voiceCatalog.map((voice) => voice.file),
  );
  const outside = new ScriptedHost(timers, { insideApp: false });
  assert.deepEqual(await voiceRowOptions("en_GB-cori-high.onnx", outside), [
    { value: "en_GB-cori-high.onnx", text: "Cori (British)" },
  ]);
  assert.deepEqual(outside.calls, []);
});

describe("pronunciations", () => {
  test("whole words in any case, the longest first, each on the result before it", () => {
    const gui = [{ say: "GUI", as: "gooey" }];
    assert.equal(
      pronounce("GUI, gui and Gui; GUIs, GUI_tool, GUI-based, the GUI.", gui),
      "gooey, gooey and gooey; GUIs, GUI_tool, gooey-based, the gooey.",
    );
    assert.equal(
      pronounce("New York and York", [{ say: "York", as: "Yorkshire" }, { say: "New York", as: "the Big Apple" }]),
      "the Big Apple and Yorkshire",
    );
    // A shorter entry matches inside what a longer one put in.
    assert.equal(pronounce("SQL", [{ say: "ab", as: "A B" }, { say: "SQL", as: "sequel ab" }]), "sequel A B");
    // say and as are trimmed; the sort counts say as stored, spaces included.
    assert.equal(pronounce("a cat b", [{ say: "cat b", as: "X" }, { say: "   cat   ", as: " dog " }]), "a dog b");
    // Non-word ends need a word character on that side.
    const etc = [{ say: "etc.", as: "et cetera" }];
    assert.equal(pronounce("this etc. and etc.", etc), "this etc. and etc.");
    assert.equal(pronounce("etc.x", etc), "et ceterax");
    assert.equal(pronounce("café", [{ say: "caf", as: "X" }]), "café".replace("caf", "X"));
  });

  test("replacements and patterns are taken literally", () => {
    assert.equal(pronounce("use C++ now", [{ say: "C++", as: "C plus plus" }]), "use C++ now");
    assert.equal(pronounce("x C++y", [{ say: "x C+", as: "Z" }]), "x C++y");
    assert.equal(pronounce("a.b axb", [{ say: "a.b", as: "dot" }]), "dot axb");
    assert.equal(pronounce("cost", [{ say: "cost", as: "$& and $1 and $$" }]), "$& and $1 and $$");
    assert.equal(escapeRegExp(".*+?^${}()|[]\\"), "\\.\\*\\+\\?\\^\\$\\{\\}\\(\\)\\|\\[\\]\\\\");
  });

  test("what is stored that is not a list of texts gives nothing", () => {
    const entries = [
      { say: "   ", as: "x" },
      { say: "a", as: " \t" },
      { say: 5, as: "five" },
      null,
      "word",
      { say: "ok", as: "fine" },
    ];
    assert.deepEqual(loadPronunciations(stored(entries)), [{ say: "ok", as: "fine" }]);
    assert.deepEqual(loadPronunciations(stored({})), []);
    assert.deepEqual(loadPronunciations(new FakeStorage({ "vmg-pronunciations": "[{" })), []);
    assert.deepEqual(loadPronunciations(new FakeStorage()), []);
    const failing = stored([{ say: "a", as: "b" }]);
    failing.failingReads = "all";
    assert.deepEqual(loadPronunciations(failing), []);
    assert.equal(applyPronunciations("unchanged", []), "unchanged");
  });
});
