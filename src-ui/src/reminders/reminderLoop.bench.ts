// The reminder loop's worst case: after a long sleep every one of 20,000 advanced reminders is
// waiting and about 14,000 fall due at once. One check should stay within about one frame.
import { createPinia, setActivePinia } from 'pinia';
import { toRaw } from 'vue';
import { bench, describe } from 'vitest';
import { useAppStore } from '@/store/app';
import { reminderRecord, storedSnapshot, todoRecord } from '@/testing/records';
import type { AppSnapshot } from '@/types/snapshot';
import { toLocalTimestamp } from '@/utils/date';
import { startReminderLoop } from './reminderLoop';

const now = Date.now();
const minute = 60_000;

function longSleepSnapshot(): AppSnapshot {
  const todos = Array.from({ length: 10_000 }, (_, i) => todoRecord({ title: `待办 ${i}` }));
  const advancedReminders = Array.from({ length: 20_000 }, (_, i) =>
    reminderRecord({
      todoId: todos[i % todos.length]!.id,
      // 70 % lie in the past, spread over a month; the rest in the coming days.
      remindAt: toLocalTimestamp(new Date(now + ((i % 10) < 7 ? -1 : 1) * ((i * 7_919) % (30 * 24 * 60) + 1) * minute)),
    }),
  );
  return storedSnapshot({ todos, advancedReminders });
}

setActivePinia(createPinia());
const store = useAppStore();
store.snapshot = longSleepSnapshot();
const plain = toRaw(store.snapshot);

/** Puts every reminder back to waiting, on the plain records (under a millisecond, measured too). */
function wakeFromLongSleep(): void {
  for (const reminder of plain.advancedReminders) {
    reminder.status = 'scheduled';
    reminder.firedAt = null;
  }
}

describe('reminder loop, 20,000 advanced reminders waiting, about 14,000 due', () => {
  bench(
    'one check: find, fire and re-arm',
    () => {
      wakeFromLongSleep();
      startReminderLoop({ store, showNotice: () => {}, showReminderToast: () => {} }).stop();
    },
    { iterations: 20, time: 0 },
  );
});
