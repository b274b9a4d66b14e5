// Event handlers registered by one component, removed together when it goes away; a registration
// that completes only afterwards is removed as soon as it completes.

/**
 * @typedef {(event: string, handler: (event: {event: string, payload: unknown}) => void)
 *   => Promise<() => void>} ListenFunction
 */

/** @param {ListenFunction} listen */
export function createListenerScope(listen) {
  let disposed = false;
  /** @type {Set<() => void>} */
  const removers = new Set();
  return {
    /**
     * @param {string} event
     * @param {(event: {event: string, payload: unknown}) => void} handler
     * @returns {Promise<void>}
     */
    async listen(event, handler) {
      if (disposed) return;
      await this.keep(
        listen(event, (received) => {
          if (!disposed) handler(received);
        }),
      );
    },
    /**
     * Keeps a registration made through another way of listening (a binding's own): it is
     * removed with the others, or as soon as it completes when the scope has gone away.
     * @param {Promise<() => void>} registration resolves with the function that removes it
     * @returns {Promise<void>}
     */
    async keep(registration) {
      const remove = await registration;
      if (disposed) remove();
      else removers.add(remove);
    },
    dispose() {
      disposed = true;
      for (const remove of removers) remove();
      removers.clear();
    },
  };
}
