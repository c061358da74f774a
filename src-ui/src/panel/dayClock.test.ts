import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '@/store/app';
import { normalizeLoadedSnapshot } from '@/store/normalize';
import { storedSnapshot, todoRecord } from '@/testing/records';
import { startDayClock, untilNextMidnight, type DayClock } from './dayClock';

const due = (key: string) => `${key}T00:00:00`;

function panelAt(now: Date) {
  vi.setSystemTime(now);
  setActivePinia(createPinia());
  const store = useAppStore();
  store.snapshot = normalizeLoadedSnapshot(storedSnapshot({
    todos: [
      todoRecord({ title: '周四的事', dueDate: due('2026-12-17') }),
      todoRecord({ title: '周五的事', dueDate: due('2026-12-18') }),
    ],
  }));
  clock = startDayClock(store.refreshToday);
  return store;
}

const titles = (store: ReturnType<typeof useAppStore>) => store.openTodos.map((t) => t.title);
let clock: DayClock | undefined;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  clock?.stop();
  vi.useRealTimers();
});

describe('the turn of the day', () => {
  it('refreshes the views of today at midnight, with nothing polled before it', () => {
    const store = panelAt(new Date(2026, 11, 17, 23, 59, 50));
    expect(store.boardSubtitle).toBe('12月17日周四');
    expect(titles(store)).toEqual(['周四的事']);
    expect(vi.getTimerCount()).toBe(1);

    vi.advanceTimersByTime(9_000);
    expect(store.today).toBe('2026-12-17');
    vi.advanceTimersByTime(1_000);
    expect(store.today).toBe('2026-12-18');
    expect(store.boardSubtitle).toBe('12月18日周五');
    expect(titles(store)).toEqual(['周四的事', '周五的事']);
    expect(store.selectedDate).toBe('2026-12-18');
  });

  it('takes up a day the clock jumped to, and arms its midnight from the new time', () => {
    const store = panelAt(new Date(2026, 11, 17, 9, 0));
    store.selectDate('2026-12-20');
    // A resume on a later day: the monotonic timer still waits for the old midnight.
    vi.setSystemTime(new Date(2026, 11, 19, 23, 0));
    clock!.clockChanged();
    expect(store.today).toBe('2026-12-19');
    expect(store.selectedDate).toBe('2026-12-20');
    vi.advanceTimersByTime(3_600_000);
    expect(store.today).toBe('2026-12-20');
  });

  it('counts to the next local midnight', () => {
    expect(untilNextMidnight(new Date(2026, 11, 17, 23, 59, 59, 500))).toBe(500);
    expect(untilNextMidnight(new Date(2026, 11, 18, 0, 0))).toBe(untilNextMidnight(new Date(2026, 11, 19, 0, 0)));
  });
});
