// The content of the window "main" and of the page in a plain browser: one talk bar, run by the
// talk flow, with the reading side (reply reading, the speech player, the selection and drops)
// plugged into it.

import { errorText } from "../core/errors.js";
import { MiniMode } from "../core/mini_mode.js";
import { readDroppedItems } from "../core/reading/drop_reading.js";
import { ReplyReading } from "../core/reading/reply_reading.js";
import { SelectionReading } from "../core/reading/selection_reading.js";
import { SpeechPlayer } from "../core/reading/speech_player.js";
import { SynthesisCache } from "../core/reading/synthesis_cache.js";
import { applyPronunciations, loadPronunciations, loadVoiceModel } from "../core/reading/voices.js";
import { BrowserRecorder } from "../core/talk/browser_recorder.js";
import { TalkController } from "../core/talk/talk_controller.js";
import { createVoiceBarModel } from "../core/voice_bar_model.js";
import { startupUpdateCheck } from "../core/update/update_checks.js";
import { OUTSIDE_APP_TEXT, talkHost } from "../host/talk_host.js";
import { mountSettingsPanel } from "./settings_panel.js";
import { mountBarPlacement } from "./bar_placement.js";
import { mountDropTargets } from "./drop_target.js";
import { mountVoiceBar } from "./voice_bar.js";

export const READER_NAME = "Primary Reader";

/** @type {import("../host/clipboard.js").Clipboard} */
const absentClipboard = {
  readText: () => Promise.reject(new Error(OUTSIDE_APP_TEXT)),
  writeText: () => Promise.reject(new Error(OUTSIDE_APP_TEXT)),
};

/**
 * @param {HTMLElement} root
 * @param {object} options
 * @param {import("../host/bridge.js").Bridge | null} options.bridge null outside the app
 * @param {import("../core/settings.js").KeyValueStorage} options.storage
 * @param {import("../core/flash.js").FlashScheduler} options.scheduler
 * @param {import("../core/talk/talk_dependencies.js").TalkTimers} options.timers
 * @param {{now: () => number}} options.clock milliseconds since 1970
 * @param {import("../core/talk/browser_recorder.js").BrowserMedia} options.media the web view's
 *   microphone and speech recognition, used outside the app
 * @param {{writeText: (text: string) => Promise<unknown>}} options.webClipboard the web view's
 *   clipboard
 * @param {import("../core/reading/speech_player.js").SpeechMedia} options.speech the web view's
 *   audio elements and speech synthesis
 */
export function mountCompanionRoot(
  root,
  { bridge, storage, scheduler, timers, clock, media, webClipboard, speech },
) {
  const model = createVoiceBarModel({ readerName: READER_NAME, companion: true, storage, scheduler });
  const host = talkHost(bridge);
  // The voice and the pronunciations are read afresh for every chunk.
  const pronounce = (/** @type {string} */ text) =>
    applyPronunciations(text, loadPronunciations(storage));
  const cache = new SynthesisCache({
    invoke: (command, args) => host.invoke(command, args),
    voice: () => loadVoiceModel(storage),
    pronounce,
  });
  const player = new SpeechPlayer({ insideApp: host.insideApp, cache, pronounce, media: speech, timers });
  const replyReading = new ReplyReading({
    player,
    settings: () => model.settings(),
    timers,
    onReadingChange: (isReading) => model.store.update({ isReading }),
    onSourceChange: (readingSource) => model.store.update({ readingSource }),
  });
  const miniMode = new MiniMode({
    window: bridge?.window ?? null,
    storage,
    timers: scheduler,
    onModeChange: (mini) => model.store.update({ mini }),
    closeSettings: () => model.store.update({ settingsOpen: false }),
    miniMicClick: () => talk.miniMicClick(),
  });
  model.store.update({ mini: miniMode.isMini() });
  const selection = new SelectionReading({
    // Outside the app the shell's clipboard calls fail, and reading ends as with nothing selected.
    clipboard: () => (host.insideApp ? host.clipboard() : Promise.resolve(absentClipboard)),
    invoke: (command) => host.invoke(command),
    clock,
    timers,
    readText: (text, label) => replyReading.readText(text, label),
    setStatus: (text) => talk.setStatus(text),
    errorText,
  });
  const reading = {
    ...replyReading.seam(),
    ...miniMode.seam(),
    readSelection: () => void selection.read(),
  };

  const talk = new TalkController({
    host,
    clock,
    timers,
    settings: () => model.settings(),
    applySettings: (next) => model.applySettings(next),
    onChange: (view) =>
      model.store.update({
        talkState: view.talkState,
        statusText: view.statusText,
        engineReady: view.engineReady,
        countdownSeconds: view.countdownSeconds,
        micLevel: view.micLevel,
        liveText: view.liveText,
        keptWords: view.keptWords,
        keptNote: view.keptNote,
        micNote: view.micNote,
      }),
    flash: model.flash,
    reading,
    createRecorder: () => new BrowserRecorder(media),
    webClipboard,
    errorText,
  });
  replyReading.attach(talk);

  // Window operations are made for their effect only; their failures are ignored.
  const ignore = () => {};
  const shrinkToTaskbar = () => {
    bridge?.window.minimize().catch(ignore);
  };
  const onBack = () => {
    bridge?.window.close().catch(ignore);
  };

  const bar = mountVoiceBar(root, model.store, {
    talk: () => void talk.pressTalk(),
    shrink: shrinkToTaskbar,
    add: () => talk.extendCountdown(),
    send: () => talk.insertNow(),
    play: () => replyReading.togglePlay(),
    continuous: () => talk.toggleContinuous(),
    read: () => reading.readSelection(),
    settings: model.toggleSettings,
    close: onBack,
    stop: () => talk.stopEverything(),
    copyKept: () => void talk.copyKeptWords(),
    clearKept: () => talk.clearKeptWords(),
    dismissMicNote: () => talk.dismissMicNote(),
  });
  // Whoever changes the settings, the talk flow hears of it (hotkeys, the countdown's length).
  let settings = model.settings();
  const unsubscribe = model.store.subscribe((state) => {
    if (state.settings === settings) return;
    settings = state.settings;
    talk.settingsChanged();
    replyReading.settingsChanged();
  });
  // The settings panel under the bar, while it is open.
  /** @type {ReturnType<typeof mountSettingsPanel> | null} */
  let settingsPanel = null;
  const showSettingsPanel = (/** @type {boolean} */ open) => {
    if (open && !settingsPanel) {
      settingsPanel = mountSettingsPanel(bar.shell, {
        store: model.store,
        onChange: (next) => model.applySettings(next),
        onClose: () => model.store.update({ settingsOpen: false }),
        host,
        storage,
      });
    } else if (!open && settingsPanel) {
      settingsPanel.dispose();
      settingsPanel = null;
    }
  };
  const unsubscribePanel = model.store.subscribe((state) => showSettingsPanel(state.settingsOpen));
  const updateCheck = startupUpdateCheck({
    host,
    timers,
    settings: () => model.settings(),
    applySettings: (next) => model.applySettings(next),
  });
  // The window follows the bar from its first showing.
  const placement = mountBarPlacement({
    store: model.store,
    bar,
    miniMode,
    bridge,
    timers: scheduler,
    storage,
    miniMicClick: () => talk.miniMicClick(),
  });
  const removeDrops = mountDropTargets({
    surfaces: [bar.floater, placement.mic.shell],
    setDragOver: (dragOver) => model.store.update({ dragOver }),
    onDrop: (drop) =>
      void readDroppedItems(drop, {
        readText: (text, label) => replyReading.readText(text, label),
        setStatus: (text) => talk.setStatus(text),
      }),
  });
  void talk.open();
  replyReading.settingsChanged();

  return {
    model,
    talk,
    reading: replyReading,
    bar,
    miniMode,
    placement,
    dispose() {
      unsubscribe();
      unsubscribePanel();
      removeDrops();
      showSettingsPanel(false);
      updateCheck.dispose();
      placement.dispose();
      miniMode.dispose();
      replyReading.dispose();
      talk.dispose();
      bar.dispose();
      model.dispose();
    },
  };
}
