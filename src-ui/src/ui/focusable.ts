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
