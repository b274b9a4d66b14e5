// The talk keys inside the program: the talk and read hotkeys registered as system-wide shortcuts
// of the shell (push-to-talk or toggle), and the Copilot key that the native side reports. They
// drive the talk flow's press, finish and keep-listening steps.

import { releaseDecision } from "./talk_keys.js";
import * as texts from "./talk_texts.js";

/** @typedef {import("./talk_controller.js").TalkController} TalkController */
/** @typedef {import("../../host/shortcuts.js").ShortcutEvent} ShortcutEvent */
/** @typedef {{Pressed?: () => void, Released?: () => void}} KeyHandlers */

const copilotStartPollMs = 50;
const copilotStartPolls = 60;

export class TalkKeys {
  /** @param {TalkController} flow the talk the keys drive */
  constructor(flow) {
    this.flow = flow;
    /** a talk key (push-to-talk or the Copilot key) is held down */
    this.held = false;
    /** when the Copilot key was pressed to start a talk; 0 when it was not */
    this.copilotPressAt = 0;
    /** @type {Map<string, KeyHandlers>} */
    this.handlers = new Map();
    /** @type {string | null} the hotkey settings registered last */
    this.registered = null;
    /** The refusal of the latest registration, empty when every hotkey registered. */
    this.refused = "";
    /** @type {Promise<void>} registrations and their removal, one after another */
    this.work = Promise.resolve();
  }

  /** Listens to the Copilot key and to the shortcuts' presses and releases (inside the program). */
  listen() {
    const { flow } = this;
    flow.listenTo("copilot-key", (payload) => this.onCopilotKey(payload));
    flow.listenTo("copilot-key-missed-release", () =>
      flow.setStatus(texts.copilotMissedReleaseText),
    );
    flow.host.shortcuts().then((shortcuts) => {
      if (flow.disposed) return;
      const registration = shortcuts.onEvent((event) => {
        if (!flow.disposed) this.onShortcut(event);
      });
      flow.listeners.keep(registration).catch(() => {});
    }, () => {});
  }

  /** Registers the hotkeys again when their settings changed (inside the program). */
  settingsChanged() {
    const { flow } = this;
    const settings = flow.settings();
    const hotkeys = JSON.stringify([
      settings.talkHotkey,
      settings.talkHotkeyMode,
      settings.readHotkey,
    ]);
    if (hotkeys === this.registered) return;
    this.registered = hotkeys;
    this.work = this.work.then(async () => {
      await this.unregister();
      const current = flow.settings();
      const failed = await this.register(
        current.talkHotkey,
        current.talkHotkeyMode,
        current.readHotkey,
      );
      this.refused = failed.length > 0 ? texts.hotkeysTakenText(failed) : "";
      if (this.refused !== "") flow.setStatus(this.refused);
    });
  }

  /**
   * Registers the talk and read hotkeys; answers the hotkeys that could not be registered.
   * @param {unknown} talkHotkey
   * @param {unknown} mode
   * @param {unknown} readHotkey
   * @returns {Promise<string[]>}
   */
  async register(talkHotkey, mode, readHotkey) {
    const { flow } = this;
    if (!flow.insideApp) return [];
    const shortcuts = await flow.host.shortcuts();
    await shortcuts.unregisterAll().catch(() => {});
    this.handlers = new Map();
    /** @type {string[]} */
    const failed = [];
    /**
     * @param {unknown} hotkey
     * @param {KeyHandlers} handlers
     */
    const registerOne = async (hotkey, handlers) => {
      if (typeof hotkey !== "string" || hotkey === "") return;
      try {
        await shortcuts.register(hotkey);
        this.handlers.set(hotkey, handlers);
      } catch {
        failed.push(hotkey);
      }
    };
    await registerOne(
      talkHotkey,
      mode === "pushToTalk"
        ? { Pressed: () => this.talkPressed(), Released: () => this.talkReleased() }
        : { Pressed: () => this.talkPressed() },
    );
    await registerOne(readHotkey, { Pressed: () => flow.reading.readSelection() });
    return failed;
  }

  /** Removes every shortcut of the page; failures are ignored. */
  async unregister() {
    this.handlers = new Map();
    if (!this.flow.insideApp) return;
    const shortcuts = await this.flow.host.shortcuts().catch(() => null);
    await shortcuts?.unregisterAll().catch(() => {});
  }

  /** The bar goes away: its shortcuts go with it, after any registration still under way. */
  closed() {
    if (this.flow.insideApp) this.work = this.work.then(() => this.unregister());
  }

  /** The talk ended or its words go in: no talk key counts as held any more. */
  letGo() {
    this.held = false;
  }

  /** @param {ShortcutEvent} event a press or release of a registered shortcut */
  onShortcut(event) {
    this.handlers.get(event.shortcut)?.[event.state]?.();
  }

  talkPressed() {
    const { flow } = this;
    if (flow.settings().talkHotkeyMode === "toggle") {
      if (flow.state === "recording" || flow.state === "starting") flow.finishTalk();
      else flow.pressTalk();
      return;
    }
    this.held = true;
    flow.pressLog(texts.hotkeyDownLine(flow.state));
    flow.pressTalk();
  }

  talkReleased() {
    const { flow } = this;
    flow.pressLog(texts.hotkeyUpLine(flow.state));
    this.held = false;
    if (flow.state !== "recording" && flow.state !== "starting") return;
    if (releaseDecision(Infinity, flow.heardWords) === "finish") flow.finishTalk();
    else this.keepListeningAfterRelease(null);
  }

  /** @param {unknown} payload "pressed" or "released" */
  async onCopilotKey(payload) {
    const { flow } = this;
    if (payload !== "pressed" && payload !== "released") return;
    flow.pressLog(texts.copilotLine(payload, flow.state));
    if (payload === "pressed") {
      if (flow.state === "recording" || flow.state === "starting") {
        this.copilotPressAt = 0;
        flow.finishTalk();
      } else {
        this.copilotPressAt = flow.now();
        this.held = true;
        flow.pressTalk();
      }
      return;
    }
    this.held = false;
    const start = this.copilotPressAt;
    this.copilotPressAt = 0;
    if (start === 0) return;
    const held = flow.now() - start;
    if (releaseDecision(held, flow.heardWords) === "keepListening") {
      this.keepListeningAfterRelease(held);
      return;
    }
    for (let poll = 0; poll < copilotStartPolls && flow.state === "starting"; poll++) {
      await flow.sleep(copilotStartPollMs);
      if (flow.disposed) return;
    }
    if (flow.state === "recording" || flow.state === "starting") flow.finishTalk();
  }

  /**
   * A talk key was let go before the talk should end: the talk goes on and the countdown ends it.
   * @param {number | null} held how long the key was held, when known
   */
  keepListeningAfterRelease(held) {
    const { flow } = this;
    if (flow.state !== "recording" && flow.state !== "starting") return;
    flow.pressLog(texts.letGoLine(held, flow.state));
    flow.countdown.keepListening();
    flow.setStatus(texts.keepListeningText);
  }
}
