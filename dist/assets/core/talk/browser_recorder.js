// Dictation through the web view's own microphone and speech recognition, used only when the
// page runs without the program around it. The browser facilities are injected (ui/browser.js
// looks them up in the web view), so the recorder runs (and is tested) without a browser.

/**
 * @typedef {object} RecordingResult
 * @property {Blob | null} audio the recorded audio (null when nothing was recorded)
 * @property {string} mimeType
 * @property {string} transcription
 */

/**
 * @typedef {object} MediaStreamLike
 * @property {() => {stop: () => void}[]} getTracks
 */

/**
 * @typedef {object} MediaRecorderLike
 * @property {string} mimeType
 * @property {string} state "inactive", "recording" or "paused"
 * @property {((event: {data: Blob}) => void) | null} ondataavailable
 * @property {(() => void) | null} onstop
 * @property {(timeslice?: number) => void} start
 * @property {() => void} stop
 */

/**
 * @typedef {object} AnalyserLike
 * @property {number} fftSize
 * @property {(buffer: Uint8Array) => void} getByteTimeDomainData
 */

/**
 * @typedef {object} AudioContextLike
 * @property {(stream: MediaStreamLike) => {connect: (node: AnalyserLike) => void}} createMediaStreamSource
 * @property {() => AnalyserLike} createAnalyser
 * @property {() => unknown} close
 */

/**
 * @typedef {object} RecognitionAlternative
 * @property {string} transcript
 */

/**
 * @typedef {{isFinal: boolean, length: number, [index: number]: RecognitionAlternative}} RecognitionResult
 */

/**
 * @typedef {object} RecognitionEvent
 * @property {number} resultIndex
 * @property {{length: number, [index: number]: RecognitionResult}} results
 */

/**
 * @typedef {object} SpeechRecognitionLike
 * @property {boolean} continuous
 * @property {boolean} interimResults
 * @property {string} lang
 * @property {((event: RecognitionEvent) => void) | null} onresult
 * @property {() => void} start
 * @property {() => void} stop
 * @property {() => void} abort
 */

/**
 * @typedef {object} BrowserMedia
 * @property {() => Promise<MediaStreamLike>} openMicrophone asks for the microphone, audio only
 * @property {(type: string) => boolean} isTypeSupported
 * @property {(stream: MediaStreamLike, mimeType: string) => MediaRecorderLike} createRecorder
 *   mimeType is empty for the recorder's default
 * @property {() => AudioContextLike | null} createAudioContext
 * @property {(() => SpeechRecognitionLike) | null} createRecognition null when the web view has none
 * @property {(parts: Blob[], type: string) => Blob} joinAudio
 * @property {(callback: () => void, ms: number) => unknown} setInterval
 * @property {(timer: unknown) => void} clearInterval
 */

const recordingTypes = ["audio/webm;codecs=opus", "audio/webm", "audio/mp4"];
const sliceMs = 1000;
const activityFrame = 1024;
const activityEveryMs = 150;
const activityLevel = 0.025;

export class BrowserRecorder {
  /** @param {BrowserMedia} media */
  constructor(media) {
    this.media = media;
    /** @type {MediaStreamLike | null} */
    this.stream = null;
    /** @type {MediaRecorderLike | null} */
    this.recorder = null;
    /** @type {SpeechRecognitionLike | null} */
    this.recognition = null;
    /** @type {AudioContextLike | null} */
    this.audioContext = null;
    /** @type {unknown} */
    this.activityTimer = null;
    /** @type {Blob[]} */
    this.slices = [];
    this.latestTranscript = "";
  }

  /**
   * Starts recording; fails when the microphone is refused or missing.
   * @param {() => void} onActivity
   * @param {(transcript: string) => void} onTranscript
   */
  async start(onActivity, onTranscript) {
    this.cancel();
    const stream = await this.media.openMicrophone();
    this.stream = stream;
    try {
      const mimeType = recordingTypes.find((type) => this.media.isTypeSupported(type)) ?? "";
      const recorder = this.media.createRecorder(stream, mimeType);
      this.slices = [];
      recorder.ondataavailable = (event) => {
        if (event.data.size > 0) this.slices.push(event.data);
      };
      this.recorder = recorder;
      recorder.start(sliceMs);
    } catch (failure) {
      this.cleanup();
      throw failure;
    }
    this.startActivityDetection(stream, onActivity);
    this.startRecognition(onActivity, onTranscript);
  }

  /**
   * @param {MediaStreamLike} stream
   * @param {() => void} onActivity
   */
  startActivityDetection(stream, onActivity) {
    const context = this.media.createAudioContext();
    if (context === null) return;
    this.audioContext = context;
    const analyser = context.createAnalyser();
    analyser.fftSize = activityFrame;
    context.createMediaStreamSource(stream).connect(analyser);
    const frame = new Uint8Array(activityFrame);
    this.activityTimer = this.media.setInterval(() => {
      analyser.getByteTimeDomainData(frame);
      let sum = 0;
      for (const byte of frame) {
        const sample = (byte - 128) / 128;
        sum += sample * sample;
      }
      if (Math.sqrt(sum / frame.length) > activityLevel) onActivity();
    }, activityEveryMs);
  }

  /**
   * @param {() => void} onActivity
   * @param {(transcript: string) => void} onTranscript
   */
  startRecognition(onActivity, onTranscript) {
    if (this.media.createRecognition === null) return;
    const recognition = this.media.createRecognition();
    recognition.continuous = true;
    recognition.interimResults = true;
    recognition.lang = "en-US";
    /** @type {string[]} */
    const finalParts = [];
    recognition.onresult = (event) => {
      if (this.recognition !== recognition) return;
      let interim = "";
      for (let i = event.resultIndex; i < event.results.length; i++) {
        const result = event.results[i];
        const text = (result[0]?.transcript ?? "").trim();
        if (text !== "") onActivity();
        if (result.isFinal && text !== "") finalParts.push(text);
        else interim += `${text} `;
      }
      this.latestTranscript = `${finalParts.join(" ")} ${interim}`.trim();
      onTranscript(this.latestTranscript);
    };
    this.recognition = recognition;
    try {
      recognition.start();
    } catch {
      // Recording goes on without words.
    }
  }

  /** @returns {Promise<RecordingResult>} */
  async stop() {
    const recorder = this.recorder;
    if (recorder === null) return { audio: null, mimeType: "", transcription: "" };
    try {
      this.recognition?.stop();
    } catch {
      // The recognition had already ended.
    }
    if (recorder.state !== "inactive") {
      await new Promise((resolve) => {
        recorder.onstop = () => resolve(undefined);
        recorder.stop();
      });
    }
    const type = recorder.mimeType || this.slices[0]?.type || "audio/webm";
    const result = {
      audio: this.media.joinAudio(this.slices, type),
      mimeType: type,
      transcription: this.latestTranscript.trim(),
    };
    this.cleanup();
    return result;
  }

  cancel() {
    if (this.recorder !== null && this.recorder.state !== "inactive") {
      try {
        this.recorder.stop();
      } catch {
        // Nothing more to stop.
      }
    }
    try {
      this.recognition?.abort();
    } catch {
      // Nothing more to abort.
    }
    this.cleanup();
  }

  cleanup() {
    if (this.activityTimer !== null) this.media.clearInterval(this.activityTimer);
    this.activityTimer = null;
    try {
      this.audioContext?.close();
    } catch {
      // The analyser was already shut down.
    }
    this.audioContext = null;
    for (const track of this.stream?.getTracks() ?? []) track.stop();
    this.stream = null;
    this.recorder = null;
    this.recognition = null;
    this.slices = [];
    this.latestTranscript = "";
  }
}
