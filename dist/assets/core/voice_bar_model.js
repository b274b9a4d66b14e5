// The talk bar's state and its own operations, without any DOM. The talk flow, the settings
// panel and the other parts of the bar change the state through this model; the bar renders it.

import { createStatusFlash } from "./flash.js";
import { loadSettings, saveSettings } from "./settings.js";
import { createStore } from "./store.js";
import { initialTalkView } from "./talk_state.js";

/** @typedef {import("./bar_view.js").BarState} BarState */
/** @typedef {import("./settings.js").VoiceSettings} VoiceSettings */
/** @typedef {import("./settings.js").KeyValueStorage} KeyValueStorage */
/** @typedef {import("./flash.js").FlashScheduler} FlashScheduler */

/**
 * @param {object} options
 * @param {string} options.readerName names the settings record
 * @param {boolean} options.companion the bar shows its close button
 * @param {KeyValueStorage} options.storage
 * @param {FlashScheduler} options.scheduler
 */
export function createVoiceBarModel({ readerName, companion, storage, scheduler }) {
  const settings = loadSettings(readerName, storage);
  /** @type {BarState} */
  const initial = {
    ...initialTalkView(settings.silenceSeconds),
    settings,
    settingsOpen: false,
    mini: false,
    dragOver: false,
    readingSource: "",
    flashing: false,
    companion,
  };
  const store = createStore(initial);
  const flash = createStatusFlash({
    setStatus: (statusText) => store.update({ statusText }),
    setFlashing: (flashing) => store.update({ flashing }),
    scheduler,
  });

  return {
    store,
    readerName,
    /** The current settings; every step reads them at the moment it runs. */
    settings: () => store.get().settings,
    /**
     * The bar's one way to change settings: makes the record current and stores it.
     * @param {VoiceSettings} next
     */
    applySettings(next) {
      store.update({ settings: next });
      saveSettings(readerName, next, storage);
    },
    /** @param {string} text */
    setStatus(text) {
      store.update({ statusText: text });
    },
    flashStatus: flash.flashStatus,
    /** Flashes the bar; the status text stays as it is. */
    flash: flash.flash,
    toggleSettings() {
      store.update((state) => ({ settingsOpen: !state.settingsOpen }));
    },
    dispose() {
      flash.cancel();
    },
  };
}

/** @typedef {ReturnType<typeof createVoiceBarModel>} VoiceBarModel */
