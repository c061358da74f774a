import { wrappedIndex } from './focusable';

export type RovingOrientation = 'both' | 'horizontal' | 'vertical';

/** The tab a key moves to in a tab list of `count`, or null when the key does not move. */
export function rovingIndex(
  key: string,
  current: number,
  count: number,
  orientation: RovingOrientation = 'both',
): number | null {
  if (count <= 0) return null;
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  const forward = (key === 'ArrowRight' && orientation !== 'vertical') || (key === 'ArrowDown' && orientation !== 'horizontal');
  const backward = (key === 'ArrowLeft' && orientation !== 'vertical') || (key === 'ArrowUp' && orientation !== 'horizontal');
  if (!forward && !backward) return null;
  const start = current >= 0 && current < count ? current : 0;
  return wrappedIndex(start, forward ? 1 : -1, count);
}
