// Drops on the bar and on the mini microphone: a drag over either is accepted as a copy and marks
// the bar (dragOver); a drop there is read aloud. Anywhere else on the page a drag is refused and
// a drop is swallowed, so a dropped file or link never navigates the page away.

/** @typedef {import("../core/reading/drop_reading.js").DropData} DropData */

/**
 * What the drop holds, taken while its event runs (the data is gone afterwards).
 * @param {DataTransfer} data
 * @returns {DropData}
 */
export function dropDataOf(data) {
  return {
    files: [...data.files],
    plainText: data.getData("text/plain"),
    html: data.getData("text/html"),
  };
}

/**
 * @param {object} options
 * @param {HTMLElement[]} options.surfaces the elements that take drops
 * @param {(dragOver: boolean) => void} options.setDragOver
 * @param {(drop: DropData) => void} options.onDrop
 * @param {Document} [options.document]
 * @returns {() => void} removes the handling
 */
export function mountDropTargets({ surfaces, setDragOver, onDrop, document = globalThis.document }) {
  /** @param {EventTarget | null} target */
  const onSurface = (target) =>
    target instanceof Node && surfaces.some((surface) => surface.contains(target));

  /** @param {DragEvent} event */
  const accept = (event) => {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
    setDragOver(true);
  };
  /** @param {DragEvent} event */
  const leave = (event) => {
    if (!onSurface(event.relatedTarget)) setDragOver(false);
  };
  /** @param {DragEvent} event */
  const drop = (event) => {
    event.preventDefault();
    setDragOver(false);
    if (event.dataTransfer) onDrop(dropDataOf(event.dataTransfer));
  };
  // Outside the surfaces: nothing is dropped there, and the page stays where it is.
  /** @param {DragEvent} event */
  const refuse = (event) => {
    if (onSurface(event.target)) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "none";
  };
  /** @param {DragEvent} event */
  const swallow = (event) => event.preventDefault();

  /** @type {[EventTarget, string, (event: DragEvent) => void][]} */
  const wiring = [
    ...surfaces.flatMap((surface) =>
      /** @type {[EventTarget, string, (event: DragEvent) => void][]} */ ([
        [surface, "dragenter", accept],
        [surface, "dragover", accept],
        [surface, "dragleave", leave],
        [surface, "drop", drop],
      ]),
    ),
    [document, "dragenter", refuse],
    [document, "dragover", refuse],
    [document, "drop", swallow],
  ];
  for (const [target, type, handler] of wiring) {
    target.addEventListener(type, /** @type {EventListener} */ (handler));
  }
  return () => {
    for (const [target, type, handler] of wiring) {
      target.removeEventListener(type, /** @type {EventListener} */ (handler));
    }
  };
}
