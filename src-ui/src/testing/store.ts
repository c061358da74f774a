// The app store for tests, in browser preview (saves go to local storage), over a fixed snapshot.
// Needs fake timers: the clock stands at Wednesday 2025-03-12, 10:00 local time.
import { createPinia, setActivePinia } from 'pinia';
import { vi } from 'vitest';
import { useAppStore, type AppStore } from '@/store/app';
import type { AppSnapshot } from '@/types/snapshot';
import { storedSnapshot } from './records';

export const testNow = new Date(2025, 2, 12, 10, 0);
const savedKey = 'pinlet-next-snapshot';

export async function storeWith(fields: Partial<AppSnapshot> = {}): Promise<AppStore> {
  vi.setSystemTime(testNow);
  setActivePinia(createPinia());
  localStorage.clear();
  const store = useAppStore();
  await store.initialize();
  store.snapshot = storedSnapshot(fields);
  await vi.runAllTimersAsync();
  localStorage.removeItem(savedKey);
  vi.setSystemTime(testNow);
  return store;
}

/** The snapshot the last save wrote, or null when nothing was saved since the last call. */
export function takeSaved(): AppSnapshot | null {
  const text = localStorage.getItem(savedKey);
  localStorage.removeItem(savedKey);
  return text === null ? null : (JSON.parse(text) as AppSnapshot);
}

/** Whether a save lands after `ms` (0: at once) but not before. */
export async function savesAfter(ms: number): Promise<boolean> {
  takeSaved();
  if (ms > 0) {
    await vi.advanceTimersByTimeAsync(ms - 1);
    if (takeSaved()) return false;
  }
  await vi.advanceTimersByTimeAsync(1);
  return takeSaved() !== null;
}
