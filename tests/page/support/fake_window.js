// The bar's window as the shell would answer for it: a position, a size, the monitors' work
// areas and a scale factor, every operation recorded; any operation can be made to fail.

/** @typedef {{x: number, y: number, width: number, height: number}} Rectangle */

export class FakeWindow {
  /**
   * @param {object} [options]
   * @param {{x: number, y: number}} [options.position]
   * @param {{width: number, height: number}} [options.size]
   * @param {Rectangle[]} [options.workAreas]
   * @param {unknown} [options.scale]
   */
  constructor({
    position = { x: 100, y: 100 },
    size = { width: 200, height: 100 },
    workAreas = [{ x: 0, y: 0, width: 1920, height: 1040 }],
    scale = 1,
  } = {}) {
    this.position = position;
    this.size = size;
    this.workAreas = workAreas;
    this.scale = scale;
    this.minimized = false;
    /** @type {Set<string>} */
    this.failing = new Set();
    /** @type {[string, ...unknown[]][]} */
    this.calls = [];
  }

  /**
   * @template T
   * @param {string} op
   * @param {unknown[]} args
   * @param {() => T} answer
   * @returns {Promise<T>}
   */
  op(op, args, answer) {
    this.calls.push([op, ...args]);
    if (this.failing.has(op)) return Promise.reject(new Error(`${op} failed`));
    return Promise.resolve(answer());
  }

  /** @param {string} op the calls of one operation, without its name */
  callsOf(op) {
    return this.calls.filter(([name]) => name === op).map(([, ...args]) => args);
  }

  isMinimized() {
    return this.op("isMinimized", [], () => this.minimized);
  }
  outerPosition() {
    return this.op("outerPosition", [], () => ({ ...this.position }));
  }
  outerSize() {
    return this.op("outerSize", [], () => ({ ...this.size }));
  }
  availableMonitors() {
    return this.op("availableMonitors", [], () =>
      this.workAreas.map((area, i) => ({
        name: `screen ${i}`,
        position: { x: area.x, y: area.y },
        size: { width: area.width, height: area.height + 40 },
        workArea: { position: { x: area.x, y: area.y }, size: { width: area.width, height: area.height } },
        scaleFactor: this.scale,
      })),
    );
  }
  /** @param {number} x @param {number} y */
  setPosition(x, y) {
    return this.op("setPosition", [x, y], () => {
      this.position = { x, y };
      return null;
    });
  }
  /** @param {number} width @param {number} height @param {boolean} logical */
  setSize(width, height, logical) {
    return this.op("setSize", [width, height, logical], () => null);
  }
  scaleFactor() {
    return this.op("scaleFactor", [], () => /** @type {number} */ (this.scale));
  }
  startDragging() {
    return this.op("startDragging", [], () => null);
  }
  unmaximize() {
    return this.op("unmaximize", [], () => null);
  }
  /** @param {boolean} value */
  setDecorations(value) {
    return this.op("setDecorations", [value], () => null);
  }
  /** @param {boolean} value */
  setShadow(value) {
    return this.op("setShadow", [value], () => null);
  }
  /** @param {boolean} value */
  setResizable(value) {
    return this.op("setResizable", [value], () => null);
  }
  /** @param {boolean} value */
  setAlwaysOnTop(value) {
    return this.op("setAlwaysOnTop", [value], () => null);
  }
  /** @param {boolean} value */
  setVisibleOnAllWorkspaces(value) {
    return this.op("setVisibleOnAllWorkspaces", [value], () => null);
  }
  /** @param {Rectangle[]} boxes */
  setShape(boxes) {
    return this.op("setShape", [boxes], () => null);
  }
}

/** Lets every pending promise callback run. */
export function settle() {
  return new Promise((resolve) => setImmediate(resolve));
}
