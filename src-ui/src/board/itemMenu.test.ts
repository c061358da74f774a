import { describe, expect, it } from 'vitest';
import { momentOf, nextMondayKey, placeMenu, quickReminderMoments, weekendKey } from './itemMenu';

const windowSize = { width: 480, height: 680 };
const menu = { width: 190, height: 300 };

describe('placeMenu', () => {
  it.each([
    ['right of and below a pointer', { kind: 'pointer', x: 100, y: 100 }, { left: 108, top: 106 }],
    ['flipped left near the right edge', { kind: 'pointer', x: 400, y: 100 }, { left: 202, top: 106 }],
    ['flipped above near the bottom', { kind: 'pointer', x: 100, y: 600 }, { left: 108, top: 294 }],
    ['left of and below a button', { kind: 'rect', top: 80, bottom: 102, left: 440, right: 464 }, { left: 242, top: 106 }],
    ['above a button near the bottom', { kind: 'rect', top: 620, bottom: 642, left: 440, right: 464 }, { left: 242, top: 316 }],
    ['clamped at the left edge', { kind: 'rect', top: 80, bottom: 102, left: 50, right: 74 }, { left: 8, top: 106 }],
  ] as const)('%s', (_, anchor, expected) => {
    expect(placeMenu(anchor, menu, windowSize)).toEqual(expected);
  });

  it('fits a menu taller than the window into it, the top edge winning', () => {
    expect(placeMenu({ kind: 'pointer', x: 10, y: 10 }, { width: 190, height: 900 }, windowSize)).toEqual({
      left: 18,
      top: 8,
    });
    expect(placeMenu({ kind: 'pointer', x: 10, y: 10 }, { width: 600, height: 100 }, windowSize).left).toBe(8);
  });
});

describe('quick days and moments', () => {
  // 2025-03-10 is a Monday.
  it.each([
    ['Monday', 10, '2025-03-15', '2025-03-17'],
    ['Wednesday', 12, '2025-03-15', '2025-03-17'],
    ['Saturday', 15, '2025-03-15', '2025-03-17'],
    ['Sunday', 16, '2025-03-16', '2025-03-17'],
  ])('on a %s: weekend and next Monday', (_, day, weekend, monday) => {
    const now = new Date(2025, 2, day, 10, 0);
    expect(weekendKey(now)).toBe(weekend);
    expect(nextMondayKey(now)).toBe(monday);
  });

  it.each([
    [new Date(2025, 2, 12, 17, 59), new Date(2025, 2, 12, 18, 0)],
    [new Date(2025, 2, 12, 18, 0), new Date(2025, 2, 13, 18, 0)],
  ])('"今天下班前" at %s is %s', (now, expected) => {
    const moments = quickReminderMoments(now);
    expect(moments[0]).toEqual(new Date(now.getTime() + 30 * 60_000));
    expect(moments[1]).toEqual(expected);
    expect(moments[2]).toEqual(new Date(2025, 2, 13, 9, 0));
  });

  it.each([
    ['2025-03-12', '09:30', new Date(2025, 2, 12, 9, 30)],
    ['2025-02-30', '09:30', null],
    ['2025-03-12', '24:00', null],
    ['', '09:30', null],
    ['2025-03-12', '9:30', null],
  ])('momentOf(%j, %j)', (day, time, expected) => {
    expect(momentOf(day, time)).toEqual(expected);
  });
});
