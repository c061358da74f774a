import { describe, expect, it } from 'vitest';
import { selectedDayCaption, weekGroupHeading, weekGroupStatus } from './calendar';

describe('board calendar texts', () => {
  it.each([
    ['2025-03-11', '3月11日 · 回顾'],
    ['2025-03-12', '3月12日 · 回顾'],
    ['2025-03-13', '3月13日 · 提前规划'],
  ])('caption of %s', (key, caption) => {
    expect(selectedDayCaption(key, '2025-03-12')).toBe(caption);
  });

  it('heads week groups by weekday, or as today, and says what each day holds', () => {
    expect(weekGroupHeading(new Date(2025, 2, 12), 2, true)).toBe('今天 · 3月12日');
    expect(weekGroupHeading(new Date(2025, 2, 16), 6, false)).toBe('周日 · 3月16日');
    expect([weekGroupStatus(2, 1), weekGroupStatus(0, 1), weekGroupStatus(0, 0)]).toEqual([
      '2 项待完成',
      '已完成',
      '暂无安排',
    ]);
  });
});
