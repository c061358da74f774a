import { describe, expect, it } from 'vitest';
import { customAdvanceMinutes, durationText, followUpCount, followUpInterval } from './advancedReminders';

describe('advanced reminder numbers', () => {
  it.each([
    [1440, '1天'],
    [2880, '2天'],
    [120, '2小时'],
    [90, '90分钟'],
    [15, '15分钟'],
  ])('duration of %i minutes reads %s', (minutes, text) => {
    expect(durationText(minutes)).toBe(text);
  });

  it.each([
    [2, 'hours', 120],
    [90, 'minutes', 90],
    [1, 'days', 1440],
    ['', 'minutes', 1],
    [2.9, 'hours', 120],
    [0, 'days', 1],
  ] as const)('custom advance %j %s is %i minutes', (amount, unit, minutes) => {
    expect(customAdvanceMinutes(amount, unit)).toBe(minutes);
  });

  it.each([
    [60, 60, 3, 3],
    [2, 5, 9, 6],
    ['', 30, '', 1],
    [0, 30, 0, 1],
    [5000, 1440, -2, 1],
  ])('follow-up every %j, %j times limits to %i and %i', (interval, every, count, times) => {
    expect(followUpInterval(interval)).toBe(every);
    expect(followUpCount(count)).toBe(times);
  });
});
