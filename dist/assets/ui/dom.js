// Small DOM helpers. Text always goes in through textContent, never as markup: window titles and
// dropped text come from other programs.

/**
 * @template {keyof HTMLElementTagNameMap} K
 * @param {K} tag
 * @param {object} [options]
 * @param {string[] | string} [options.classes]
 * @param {string} [options.text]
 * @param {Record<string, string>} [options.attributes]
 * @param {Node[]} [children]
 * @returns {HTMLElementTagNameMap[K]}
 */
export function element(tag, { classes, text, attributes } = {}, children = []) {
  const node = document.createElement(tag);
  if (classes) node.className = Array.isArray(classes) ? classes.join(" ") : classes;
  if (text !== undefined) node.textContent = text;
  for (const [name, value] of Object.entries(attributes ?? {})) node.setAttribute(name, value);
  for (const child of children) node.append(child);
  return node;
}

/**
 * Sets or removes an attribute; null removes it.
 * @param {Element} node
 * @param {string} name
 * @param {string | null} value
 */
export function setAttribute(node, name, value) {
  if (value === null) node.removeAttribute(name);
  else if (node.getAttribute(name) !== value) node.setAttribute(name, value);
}

/**
 * @param {Element} node
 * @param {string[]} classes
 */
export function setClasses(node, classes) {
  const text = classes.join(" ");
  if (node.className !== text) node.className = text;
}

/**
 * @param {Node} node
 * @param {string} text
 */
export function setText(node, text) {
  if (node.textContent !== text) node.textContent = text;
}
