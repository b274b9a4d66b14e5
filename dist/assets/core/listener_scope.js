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
      const remove = await listen(event, (received) => {
        if (!disposed) handler(received);
      });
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
