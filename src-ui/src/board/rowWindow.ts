// A windowed list: of a long list only the rows near the viewport (and a few pinned ones) are in
// the page; runs of the others stand as spaces of their height, so the scroll bar and positions
// stay true. A row's height is measured once it has been shown, and estimated before.
import { onBeforeUnmount, ref, watch, type Ref } from 'vue';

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

const isPowerOfTwo = (count: number): boolean => (count & (count - 1)) === 0;

/** A slot of `useRowWindow`: a row with its entry, or a space. */
export type Slot<Entry> = { kind: 'row'; key: string; entry: Entry } | { kind: 'space'; key: string; height: number };

function sameSlots<Entry>(a: readonly Slot<Entry>[], b: readonly Slot<Entry>[]): boolean {
  return (
    a.length === b.length &&
    a.every((slot, index) => {
      const other = b[index] as Slot<Entry>;
      if (slot.kind === 'row') return other.kind === 'row' && slot.entry === other.entry;
      return other.kind === 'space' && slot.key === other.key && slot.height === other.height;
    })
  );
}

/**
 * Windows the rows inside the scrolling element `list`. Each row element carries `data-row-key`
 * with its entry's key, and each other block whose height the caller needs (a group, a heading)
 * `data-block-key`. `pinnedKeys` are rendered wherever they are (the keyboard cursor, an open
 * menu, a dragged row), so that focus, menus and drags survive a scroll.
 */
export function useRowWindow(list: Ref<HTMLElement | null>, pinnedKeys: () => readonly (string | null)[]) {
  const scrollTop = ref(0);
  const viewport = ref(typeof window === 'undefined' ? 800 : window.innerHeight);
  const rowHeights = new Map<string, number>();
  const blockHeights = new Map<string, number>();
  let rowHeightSum = 0;
  let guess = estimatedRowPx;
  const version = ref(0);
  const gap = ref(0);

  function remember(heights: Map<string, number>, key: string, height: number): void {
    const before = heights.get(key);
    if (height <= 0 || before === height) return;
    heights.set(key, height);
    if (heights === rowHeights) {
      rowHeightSum += height - (before ?? 0);
      // The guess for rows not yet shown follows the average only each time the number measured
      // doubles: measuring a newly shown row then leaves the spaces, and so the slots, as they were.
      if (before === undefined && isPowerOfTwo(rowHeights.size)) guess = rowHeightSum / rowHeights.size;
    }
    version.value += 1;
  }

  // A test DOM without the observer keeps the estimates.
  const sizes =
    typeof ResizeObserver === 'undefined'
      ? null
      : new ResizeObserver((entries) => {
          for (const entry of entries) {
            const target = entry.target as HTMLElement;
            const { rowKey, blockKey } = target.dataset;
            if (target === list.value) viewport.value = target.clientHeight;
            else if (rowKey) remember(rowHeights, rowKey, target.offsetHeight);
            else if (blockKey) remember(blockHeights, blockKey, target.offsetHeight);
          }
        });
  let observed = new Set<Element>();

  /** Watches the sizes of the rows and blocks now in the page, and no longer those that left it. */
  function observeRows(): void {
    const el = list.value;
    if (!el || !sizes) return;
    const current = new Set<Element>(el.querySelectorAll('[data-row-key], [data-block-key]'));
    for (const row of observed) if (!current.has(row)) sizes.unobserve(row);
    for (const row of current) if (!observed.has(row)) sizes.observe(row);
    observed = current;
  }

  // The list element is made anew when the board changes between the week and the other scopes:
  // start from its top.
  watch(
    list,
    (el, old) => {
      if (old) sizes?.unobserve(old);
      for (const row of observed) sizes?.unobserve(row);
      observed = new Set();
      scrollTop.value = el?.scrollTop ?? 0;
      if (!el) return;
      gap.value = Number.parseFloat(getComputedStyle(el).rowGap) || 0;
      viewport.value = el.clientHeight || viewport.value;
      sizes?.observe(el);
      observeRows();
    },
    { flush: 'post' },
  );

  onBeforeUnmount(() => sizes?.disconnect());

  /**
   * The slots of one run of rows that begins `origin` px into the scrolled content; reactive when
   * called inside a computed. When they equal `previous`, that very array is returned, so that a
   * scroll or a measure that moves nothing renders nothing.
   */
  function slotsOf<Entry extends { key: string }>(
    entries: readonly Entry[],
    origin = 0,
    previous?: Slot<Entry>[],
  ): Slot<Entry>[] {
    void version.value;
    const heights = entries.map((entry) => rowHeights.get(entry.key) ?? guess);
    const wanted = new Set(pinnedKeys());
    const pinned = new Set<number>();
    entries.forEach((entry, index) => {
      if (wanted.has(entry.key)) pinned.add(index);
    });
    const top = scrollTop.value - origin;
    const band = { top: top - overscanPx, bottom: top + viewport.value + overscanPx };
    const slots = windowSlots(heights, gap.value, band, pinned).map((slot): Slot<Entry> => {
      if (slot.kind === 'space') return slot;
      const entry = entries[slot.index] as Entry;
      return { kind: 'row', key: entry.key, entry };
    });
    return previous && sameSlots(previous, slots) ? previous : slots;
  }

  /** The measured height of the block `key`, or `fallback`; reactive like `slotsOf`. */
  function blockHeight(key: string, fallback: number): number {
    void version.value;
    return blockHeights.get(key) ?? fallback;
  }

  /** The inline size of a space: its height, which the list's flex layout must not shrink. */
  function spaceStyle(height: number): Record<string, string> {
    return { height: `${height}px`, minHeight: `${height}px` };
  }

  function onScroll(event: Event): void {
    scrollTop.value = (event.currentTarget as HTMLElement).scrollTop;
  }

  return { slotsOf, blockHeight, gap, spaceStyle, onScroll, observeRows };
}
