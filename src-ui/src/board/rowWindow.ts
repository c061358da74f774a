// A windowed list: of a long list only the rows near the viewport (and a few pinned ones) are in
// the page; runs of the others stand as spaces of their height, so the scroll bar and positions
// stay true. A row's height is measured once it has been shown, and estimated before.
import { computed, onBeforeUnmount, ref, watch, type Ref } from 'vue';

export type WindowSlot = { kind: 'row'; index: number } | { kind: 'space'; key: string; height: number };

/** How far beyond the viewport rows are kept, so that a short scroll shows no blank. */
export const overscanPx = 320;
/** A row's height before it has been measured. */
export const estimatedRowPx = 44;

/**
 * The slots that stand for rows of the given heights, separated by `gap`, when the band
 * [top, bottom] of the list is to be shown: the rows that meet the band and the pinned ones, with
 * one space for each run of rows between them.
 */
export function windowSlots(
  heights: readonly number[],
  gap: number,
  band: { top: number; bottom: number },
  pinned: ReadonlySet<number>,
): WindowSlot[] {
  const slots: WindowSlot[] = [];
  let top = 0;
  let space = 0;
  let spaceFrom = 0;
  heights.forEach((height, index) => {
    const shown = pinned.has(index) || (top + height >= band.top && top <= band.bottom);
    if (shown) {
      // A run of k rows has k heights and k - 1 gaps inside it; the gaps around it stay.
      if (space > 0) slots.push({ kind: 'space', key: `space-${spaceFrom}`, height: space - gap });
      slots.push({ kind: 'row', index });
      space = 0;
    } else {
      if (space === 0) spaceFrom = index;
      space += height + gap;
    }
    top += height + gap;
  });
  if (space > 0) slots.push({ kind: 'space', key: `space-${spaceFrom}`, height: space - gap });
  return slots;
}

/**
 * Windows the children of the scrolling element `list`. Each row element carries
 * `data-row-key` with its entry's key; `pinnedKeys` are rendered wherever they are (the keyboard
 * cursor, an open menu, a dragged row), so that focus, menus and drags survive a scroll.
 */
export function useRowWindow<Entry extends { key: string }>(
  list: Ref<HTMLElement | null>,
  entries: () => readonly Entry[],
  pinnedKeys: () => readonly (string | null)[],
) {
  const scrollTop = ref(0);
  const viewport = ref(typeof window === 'undefined' ? 800 : window.innerHeight);
  const measured = new Map<string, number>();
  let measuredSum = 0;
  const version = ref(0);
  let gap = 0;

  const estimate = (): number => (measured.size > 0 ? measuredSum / measured.size : estimatedRowPx);

  function remember(key: string, height: number): void {
    const before = measured.get(key);
    if (height <= 0 || before === height) return;
    measuredSum += height - (before ?? 0);
    measured.set(key, height);
    version.value += 1;
  }

  // A test DOM without the observer keeps the estimates.
  const rowSizes =
    typeof ResizeObserver === 'undefined'
      ? null
      : new ResizeObserver((entries) => {
          for (const entry of entries) {
            const target = entry.target as HTMLElement;
            if (target === list.value) viewport.value = target.clientHeight;
            else if (target.dataset.rowKey) remember(target.dataset.rowKey, target.offsetHeight);
          }
        });
  let observed = new Set<Element>();

  /** Watches the sizes of the rows now in the page, and no longer those that left it. */
  function observeRows(): void {
    const el = list.value;
    if (!el || !rowSizes) return;
    const current = new Set<Element>(el.querySelectorAll(':scope > [data-row-key]'));
    for (const row of observed) if (!current.has(row)) rowSizes.unobserve(row);
    for (const row of current) if (!observed.has(row)) rowSizes.observe(row);
    observed = current;
  }

  // The list element is made anew when the board leaves the week scope: start from its top.
  watch(
    list,
    (el, old) => {
      if (old) rowSizes?.unobserve(old);
      for (const row of observed) rowSizes?.unobserve(row);
      observed = new Set();
      scrollTop.value = el?.scrollTop ?? 0;
      if (!el) return;
      gap = Number.parseFloat(getComputedStyle(el).rowGap) || 0;
      viewport.value = el.clientHeight || viewport.value;
      rowSizes?.observe(el);
      observeRows();
    },
    { flush: 'post' },
  );

  onBeforeUnmount(() => rowSizes?.disconnect());

  type Slot = { kind: 'row'; key: string; entry: Entry } | { kind: 'space'; key: string; height: number };

  const slots = computed<Slot[]>(() => {
    void version.value;
    const all = entries();
    const guess = estimate();
    const heights = all.map((entry) => measured.get(entry.key) ?? guess);
    const wanted = new Set(pinnedKeys());
    const pinned = new Set<number>();
    all.forEach((entry, index) => {
      if (wanted.has(entry.key)) pinned.add(index);
    });
    const band = { top: scrollTop.value - overscanPx, bottom: scrollTop.value + viewport.value + overscanPx };
    return windowSlots(heights, gap, band, pinned).map((slot) => {
      if (slot.kind === 'space') return slot;
      const entry = all[slot.index] as Entry;
      return { kind: 'row', key: entry.key, entry };
    });
  });

  function onScroll(event: Event): void {
    scrollTop.value = (event.currentTarget as HTMLElement).scrollTop;
  }

  return { slots, onScroll, observeRows };
}
