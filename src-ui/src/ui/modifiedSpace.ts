// Ctrl+Space and its kin belong to the input method (its usual toggle). Outside a text field the
// web view hands the key to the page instead, where a row would take it for Space and a focused
// button would be pressed by the engine; there it does nothing at all.
import { keyOf } from './keys';

const controlInputs = new Set(['button', 'checkbox', 'radio', 'range', 'color', 'file', 'submit', 'reset', 'image']);

/** Where the input method takes keys: text inputs, text areas and editable content. */
function isTextEntry(target: EventTarget | null): boolean {
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) return !controlInputs.has(target.type);
  return target instanceof HTMLElement && target.isContentEditable;
}

function swallowModifiedSpace(event: KeyboardEvent): void {
  const modified = event.ctrlKey || event.altKey || event.metaKey;
  if (keyOf(event) !== ' ' || !modified || isTextEntry(event.target)) return;
  event.preventDefault();
  event.stopImmediatePropagation();
}

/** Installs the guard for the page's lifetime: before every other key listener of the window. */
export function ignoreModifiedSpace(): void {
  window.addEventListener('keydown', swallowModifiedSpace, true);
  window.addEventListener('keyup', swallowModifiedSpace, true);
}
