// The browser's facilities in the shapes the core modules take.

/** @type {import("../core/settings.js").KeyValueStorage} */
export const pageStorage = {
  // Reaching localStorage itself may throw (storage switched off); callers handle that.
  getItem: (key) => window.localStorage.getItem(key),
  setItem: (key, value) => window.localStorage.setItem(key, value),
};

/** @type {import("../core/flash.js").FlashScheduler} */
export const pageScheduler = {
  nextFrame: (callback) => {
    window.requestAnimationFrame(() => callback());
  },
  setTimer: (callback, ms) => window.setTimeout(callback, ms),
  clearTimer: (timer) => window.clearTimeout(/** @type {number} */ (timer)),
};

/** @type {import("../core/talk/talk_dependencies.js").TalkTimers} */
export const pageTimers = {
  setTimeout: (callback, ms) => window.setTimeout(callback, ms),
  clearTimeout: (timer) => window.clearTimeout(/** @type {number} */ (timer)),
  setInterval: (callback, ms) => window.setInterval(callback, ms),
  clearInterval: (timer) => window.clearInterval(/** @type {number} */ (timer)),
};

/** The wall clock: the press log stamps its lines with the local time. */
export const pageClock = { now: () => Date.now() };

/** The web view's own clipboard, looked up when it is used. */
export const pageClipboard = {
  /** @param {string} text */
  writeText: (text) => window.navigator.clipboard.writeText(text),
};

/**
 * The web view's own facilities, looked up when they are used.
 * @returns {import("../core/talk/browser_recorder.js").BrowserMedia}
 */
export function browserMedia() {
  /** @type {any} */
  const scope = globalThis;
  const Recognition = scope.SpeechRecognition ?? scope.webkitSpeechRecognition ?? null;
  return {
    openMicrophone: async () => {
      if (!scope.navigator?.mediaDevices?.getUserMedia) {
        throw new Error("This web view offers no microphone.");
      }
      return scope.navigator.mediaDevices.getUserMedia({ audio: true });
    },
    isTypeSupported: (type) => Boolean(scope.MediaRecorder?.isTypeSupported?.(type)),
    createRecorder: (stream, mimeType) =>
      mimeType === ""
        ? new scope.MediaRecorder(stream)
        : new scope.MediaRecorder(stream, { mimeType }),
    createAudioContext: () => {
      const Context = scope.AudioContext ?? scope.webkitAudioContext;
      return Context ? new Context() : null;
    },
    createRecognition: Recognition ? () => new Recognition() : null,
    joinAudio: (parts, type) => new Blob(parts, { type }),
    setInterval: (callback, ms) => setInterval(callback, ms),
    clearInterval: (timer) => clearInterval(/** @type {any} */ (timer)),
  };
}

/**
 * The web view's audio elements, object URLs and speech synthesis, looked up when they are used.
 * @returns {import("../core/reading/speech_player.js").SpeechMedia}
 */
export function speechMedia() {
  /** @type {any} */
  const scope = globalThis;
  return {
    objectUrl: (bytes, type) => URL.createObjectURL(new Blob([/** @type {BlobPart} */ (bytes)], { type })),
    revokeUrl: (url) => URL.revokeObjectURL(url),
    createAudio: (url) => new scope.Audio(url),
    createUtterance: (text) => new scope.SpeechSynthesisUtterance(text),
    synthesis: () => scope.speechSynthesis ?? null,
  };
}
