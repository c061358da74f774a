// Orderings shared by the load repair and the derived views.

/** Compares texts by code unit; anything that is not text counts as "". */
export function compareText(a: unknown, b: unknown): number {
  const left = typeof a === 'string' ? a : '';
  const right = typeof b === 'string' ? b : '';
  return left < right ? -1 : left > right ? 1 : 0;
}

/** List order: by `sortOrder`, then by `createdAt` as text. */
export function inListOrder(a: { sortOrder: number; createdAt: string }, b: { sortOrder: number; createdAt: string }): number {
  return a.sortOrder - b.sortOrder || compareText(a.createdAt, b.createdAt);
}
