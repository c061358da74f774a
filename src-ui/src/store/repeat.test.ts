import { describe, expect, it } from 'vitest';
import { todoRecord } from '@/testing/records';
import type { TodoRepeatRule } from '@/types/snapshot';
import { nextOccurrenceDate } from './repeat';

// Wednesday 2025-03-12, 10:00.
const now = new Date(2025, 2, 12, 10, 0);

describe('nextOccurrenceDate', () => {
  it.each<[TodoRepeatRule | null, string | null, string | null]>([
    ['daily', '2025-03-05T00:00:00', '2025-03-06'],
    ['daily', '2025-02-28T00:00:00', '2025-03-01'],
    ['daily', '2024-12-31T00:00:00', '2025-01-01'],
    ['weekdays', '2025-03-13T00:00:00', '2025-03-14'],
    ['weekdays', '2025-03-14T00:00:00', '2025-03-17'],
    ['weekdays', '2025-03-15T00:00:00', '2025-03-17'],
    ['weekdays', '2025-03-16T00:00:00', '2025-03-17'],
    ['weekly', '2025-03-28T00:00:00', '2025-04-04'],
    ['monthly', '2025-01-31T00:00:00', '2025-02-28'],
    ['monthly', '2024-01-31T00:00:00', '2024-02-29'],
    ['monthly', '2025-03-31T00:00:00', '2025-04-30'],
    ['monthly', '2025-05-15T00:00:00', '2025-06-15'],
    ['monthly', '2025-12-31T00:00:00', '2026-01-31'],
    ['after-week', '2025-01-01T00:00:00', '2025-03-19'],
    ['daily', null, '2025-03-13'],
    ['daily', 'not a day', '2025-03-13'],
    [null, '2025-03-05T00:00:00', null],
    ['hourly' as TodoRepeatRule, '2025-03-05T00:00:00', null],
  ])('%s from %s gives %s', (repeatRule, dueDate, next) => {
    expect(nextOccurrenceDate(todoRecord({ repeatRule, dueDate }), now)).toBe(next);
  });
});
