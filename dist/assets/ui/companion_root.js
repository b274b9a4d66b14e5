// The content of the window "main" and of the page in a plain browser: one talk bar.

import { markCompanionActive } from "../core/companion_marker.js";
import { createVoiceBarModel } from "../core/voice_bar_model.js";
import { mountVoiceBar } from "./voice_bar.js";

export const READER_NAME = "Primary Reader";

/**
 * @param {HTMLElement} root
 * @param {object} options
 * @param {import("../host/bridge.js").Bridge | null} options.bridge null outside the app
 * @param {import("../core/settings.js").KeyValueStorage} options.storage
 * @param {import("../core/flash.js").FlashScheduler} options.scheduler
 */
export function mountCompanionRoot(root, { bridge, storage, scheduler }) {
  const model = createVoiceBarModel({ readerName: READER_NAME, companion: true, storage, scheduler });

  // Window operations are made for their effect only; their failures are ignored.
  const ignore = () => {};
  const shrinkToTaskbar = () => {
    bridge?.window.minimize().catch(ignore);
  };
  const onBack = () => {
    bridge?.window.close().catch(ignore);
  };

  const bar = mountVoiceBar(root, model.store, {
    shrink: shrinkToTaskbar,
    settings: model.toggleSettings,
    close: onBack,
  });
  // The bar's window-fitting step starts when the bar is first shown.
  markCompanionActive(storage);

  return {
    model,
    bar,
    dispose() {
      bar.dispose();
      model.dispose();
    },
  };
}
