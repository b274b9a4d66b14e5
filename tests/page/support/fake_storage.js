// An in-memory local storage whose reads and writes can be made to fail, key by key.

export class FakeStorage {
  /** @param {Record<string, string>} [items] */
  constructor(items = {}) {
    /** @type {Map<string, string>} */
    this.items = new Map(Object.entries(items));
    /** @type {string[]} keys in the order they were written */
    this.writes = [];
    /** @type {Set<string> | "all"} */
    this.failingReads = new Set();
    /** @type {Set<string> | "all"} */
    this.failingWrites = new Set();
  }

  /** @param {string} key */
  getItem(key) {
    if (this.failingReads === "all" || this.failingReads.has(key)) {
      throw new Error(`reading ${key} failed`);
    }
    return this.items.has(key) ? /** @type {string} */ (this.items.get(key)) : null;
  }

  /** @param {string} key @param {string} value */
  setItem(key, value) {
    if (this.failingWrites === "all" || this.failingWrites.has(key)) {
      throw new Error(`writing ${key} failed`);
    }
    this.writes.push(key);
    this.items.set(key, String(value));
  }
}
