import { nextTick } from 'vue';

/** Elements of `root` matching `selector` that are not hidden from the user. */
export function visibleMatches(root: ParentNode, selector: string): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(selector)].filter(
    (element) => !element.hidden && element.getAttribute('aria-hidden') !== 'true',
  );
}

/** The index `step` places from `current`, wrapping around a list of `count`. */
export function wrappedIndex(current: number, step: number, count: number): number {
  return (((current + step) % count) + count) % count;
}

/**
 * Runs `change`, which may take `element` (focused or not) out of the page or move it: a focused
 * element gives the focus up first, while the page is still clean, or the browser works out the
 * styles of the half-patched page to move the focus in the middle of the removal. An element
 * still shown once the change is drawn takes the focus back, unless another has taken it.
 */
export async function withFocusSetAside(element: HTMLElement, change: () => void): Promise<void> {
  const focused = document.activeElement === element;
  if (focused) element.blur();
  change();
  if (!focused) return;
  await nextTick();
  if (element.isConnected && document.activeElement === document.body) element.focus({ preventScroll: true });
}

/** Gives the focus to the panel's home: the composer's input, when the board shows it. */
export function focusHome(): void {
  document.querySelector<HTMLElement>('[data-focus-home]')?.focus();
}

/** Gives the focus to the open note's text, where a new board's first words go. */
export function focusNoteText(): void {
  document.querySelector<HTMLElement>('[data-note-text]')?.focus();
}
