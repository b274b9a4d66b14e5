import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  micOptions,
  normalizeMicName,
  sameMicName,
} from "../../../dist/assets/core/settings_panel/microphones.js";

describe("normalizeMicName", () => {
  for (const [name, normal] of [
    ["Microphone (2- USB Audio)", "microphone (usb audio)"],
    ["  Headset (Jabra)  ", "headset (jabra)"],
    ["Mic (12- A) (3- B)", "mic (a) (3- b)"],
    ["Mic (2-USB)", "mic (2-usb)"],
    ["Mic (x2- USB)", "mic (x2- usb)"],
  ]) {
    test(`${JSON.stringify(name)} → ${JSON.stringify(normal)}`, () => {
      assert.equal(normalizeMicName(name), normal);
    });
  }
});

describe("sameMicName", () => {
  const longListed = "Microphone (2- Realtek High Definition Audio)"; // 45 characters
  /** @type {[string, string, boolean][]} */
  const cases = [
    ["Microphone (2- USB Audio Device)", "microphone (usb audio device)", true],
    ["Microphone (USB Audio Device)", "Microphone (Webcam)", false],
    // The listed name is cut short and numbered; the saved one is whole.
    ["Microphone (2- Realtek High Def", "Microphone (Realtek High Definition Audio)", true],
    // The saved name is cut short and numbered; the listed one is whole.
    ["Microphone (Realtek High Definition Audio)", "Microphone (3- Realtek High Def", true],
    // Cut short, but without a number marker: no match.
    ["Microphone (Realtek High Definition", "Microphone (Realtek High Definition Audio)", false],
    // Numbered but too short to be a cut name.
    ["Mic (2- USB", "Mic (USB Audio)", false],
    [longListed, "Microphone (Realtek High Definition Audio)", true],
  ];
  for (const [listed, saved, same] of cases) {
    test(`${JSON.stringify(listed)} and ${JSON.stringify(saved)}: ${same}`, () => {
      assert.equal(sameMicName(listed, saved), same);
    });
  }
});

describe("micOptions", () => {
  test("lists the distinct devices in order; a listed choice adds nothing", () => {
    assert.deepEqual(micOptions(["A", "B", "A"], "B"), [
      { value: "A", text: "A" },
      { value: "B", text: "B" },
    ]);
    assert.deepEqual(micOptions(["A"], ""), [{ value: "A", text: "A" }]);
  });

  test("shows the listed device for a saved name that differs by its number", () => {
    assert.deepEqual(
      micOptions(["Headset", "Microphone (2- USB Audio Device)"], "Microphone (USB Audio Device)"),
      [
        { value: "Headset", text: "Headset" },
        { value: "Microphone (USB Audio Device)", text: "Microphone (2- USB Audio Device)" },
      ],
    );
  });

  test("prefers a device that normalizes alike over one that merely matches cut short", () => {
    const saved = "Microphone (Realtek High Definition Audio)";
    const options = micOptions(
      ["Microphone (2- Realtek High Def", "Microphone (3- Realtek High Definition Audio)"],
      saved,
    );
    assert.deepEqual(options[1], { value: saved, text: "Microphone (3- Realtek High Definition Audio)" });
    assert.deepEqual(options[0], {
      value: "Microphone (2- Realtek High Def",
      text: "Microphone (2- Realtek High Def",
    });
  });

  test("adds a saved device that is absent at the end", () => {
    assert.deepEqual(micOptions(["A"], "Studio Mic"), [
      { value: "A", text: "A" },
      { value: "Studio Mic", text: "Studio Mic (not plugged in)" },
    ]);
    assert.deepEqual(micOptions([], "Studio Mic"), [{ value: "Studio Mic", text: "Studio Mic" }]);
  });

  test("offers no empty name beside Automatic, nor anything that is not a name", () => {
    assert.deepEqual(micOptions(["", "  ", "A", null, 3], ""), [{ value: "A", text: "A" }]);
  });
});
