import { describe, expect, it } from 'vitest';
import {
  addDays, formatMonthDay, isValidTimeOfDay, newId, parseDateKey, startOfWeek, toDateKey, toLocalTimestamp,
} from './date';

describe('date utilities', () => {
  it('runs west of UTC, where UTC readings of day keys go wrong', () => {
    expect(new Date(2024, 2, 5).getTimezoneOffset()).toBeGreaterThan(0);
  });

  it.each([
    ['', ''],
    [null, ''],
    [undefined, ''],
    ['no date', ''],
    ['2024-03-05', '2024-03-05'],
    ['2024-03-05T00:00:00', '2024-03-05'],
    ['2024-03-05T23:59:00', '2024-03-05'],
    ['2024-03-01', '2024-03-01'],
    ['2024-01-01', '2024-01-01'],
  ] as const)('toDateKey(%j) is %j', (value, key) => {
    expect(toDateKey(value)).toBe(key);
  });

  it('keeps the local day of dates and of instants with an offset', () => {
    expect(toDateKey(new Date(2024, 2, 5, 23, 30))).toBe('2024-03-05');
    const instant = new Date('2024-03-05T12:00:00+08:00');
    expect(toDateKey(instant)).toBe(toDateKey(instant.getTime()));
  });

  it('reads day keys as local midnight', () => {
    const date = parseDateKey('2024-02-29');
    expect([date.getFullYear(), date.getMonth(), date.getDate(), date.getHours()]).toEqual([2024, 1, 29, 0]);
  });

  it.each([
    ['2024-01-31', 1, '2024-02-01'],
    ['2024-03-01', -1, '2024-02-29'],
    ['2023-03-01', -1, '2023-02-28'],
    ['2024-12-31', 1, '2025-01-01'],
    // Across the spring change of daylight-saving time: still one calendar day.
    ['2024-03-09', 1, '2024-03-10'],
  ] as const)('addDays(%s, %i) is %s', (from, days, to) => {
    expect(toDateKey(addDays(parseDateKey(from), days))).toBe(to);
  });

  it('keeps the time of day across a daylight-saving change', () => {
    const later = addDays(new Date(2024, 2, 9, 9, 30), 1);
    expect([later.getDate(), later.getHours(), later.getMinutes()]).toEqual([10, 9, 30]);
  });

  it.each([
    ['2024-03-04', '2024-03-04'], // Monday
    ['2024-03-10', '2024-03-04'], // Sunday: six days back
    ['2024-03-01', '2024-02-26'], // Friday, across the month end
    ['2025-01-01', '2024-12-30'], // across the year end
  ] as const)('startOfWeek(%s) is %s at 00:00', (day, monday) => {
    const start = startOfWeek(new Date(`${day}T18:45:00`));
    expect(toDateKey(start)).toBe(monday);
    expect(start.getHours() + start.getMinutes()).toBe(0);
  });

  it('writes local time stamps without a zone', () => {
    expect(toLocalTimestamp(new Date(2024, 2, 5, 9, 30, 0, 123))).toBe('2024-03-05T09:30:00.123');
    expect(toLocalTimestamp(new Date(2024, 2, 5, 22, 0))).toBe('2024-03-05T22:00:00.000');
  });

  it('formats month and day unpadded', () => {
    expect(formatMonthDay(new Date(2024, 2, 5))).toBe('3月5日');
  });

  it('makes ids of 32 lower-case hexadecimal digits', () => {
    const id = newId();
    expect(id).toMatch(/^[0-9a-f]{12}4[0-9a-f]{19}$/);
    expect(newId()).not.toBe(id);
  });

  it.each([
    ['00:00', true],
    ['23:59', true],
    ['24:00', false],
    ['7:00', false],
    ['07:60', false],
    [' 07:00', false],
  ] as const)('isValidTimeOfDay(%j) is %s', (text, valid) => {
    expect(isValidTimeOfDay(text)).toBe(valid);
  });
});
