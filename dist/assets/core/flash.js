// The dead-press flash: a status text with a short amber ring on the bar.

export const FLASH_MS = 900;

/**
 * @typedef {object} FlashScheduler
 * @property {(callback: () => void) => void} nextFrame
 * @property {(callback: () => void, ms: number) => unknown} setTimer
 * @property {(timer: unknown) => void} clearTimer
 */

/**
 * Returns flashStatus(text): sets the status, takes the flash away, puts it back on the next
 * frame (so the animation starts over) and takes it away FLASH_MS after the latest call; and
 * flash(), the same without a status text (for callers that set the status themselves).
 * @param {object} options
 * @param {(text: string) => void} options.setStatus
 * @param {(flashing: boolean) => void} options.setFlashing
 * @param {FlashScheduler} options.scheduler
 */
export function createStatusFlash({ setStatus, setFlashing, scheduler }) {
  /** @type {unknown} */
  let timer = null;
  let generation = 0;
  const cancelTimer = () => {
    if (timer !== null) scheduler.clearTimer(timer);
    timer = null;
  };
  /** Flashes the bar without touching the status text. */
  const flash = () => {
    setFlashing(false);
    const mine = ++generation;
    scheduler.nextFrame(() => {
      if (mine === generation) setFlashing(true);
    });
    cancelTimer();
    timer = scheduler.setTimer(() => {
      timer = null;
      if (mine === generation) setFlashing(false);
    }, FLASH_MS);
  };
  return {
    flash,
    /** @param {string} text */
    flashStatus(text) {
      setStatus(text);
      flash();
    },
    cancel() {
      generation++;
      cancelTimer();
      setFlashing(false);
    },
  };
}
