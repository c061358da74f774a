import { describe, expect, it } from 'vitest';
import { categoryRecord } from '@/testing/records';
import { badgeText, tabLabel, visibleNoteTabs } from './tabs';

describe('side rail tabs', () => {
  const notes = Array.from({ length: 9 }, (_, i) => categoryRecord({ title: `便签${i + 1}`, sortOrder: i + 1 }));
  const titles = (shown: { title: string }[]) => shown.map((note) => note.title.slice(2));

  it('shows seven notes, the active one beyond them in the seventh place', () => {
    expect(visibleNoteTabs(notes, notes[8]!.id)).toMatchObject({ hiddenCount: 2 });
    expect(titles(visibleNoteTabs(notes, notes[8]!.id).shown)).toEqual(['1', '2', '3', '4', '5', '6', '9']);
    expect(titles(visibleNoteTabs(notes, notes[2]!.id).shown)).toEqual(['1', '2', '3', '4', '5', '6', '7']);
    expect(visibleNoteTabs(notes.slice(0, 3), null)).toMatchObject({ hiddenCount: 0 });
  });

  it.each([
    [' 项目周会纪要 ', '项目周会...', true],
    ['abc', 'abc', false],
    ['四个字呀', '四个字呀', false],
    ['😀😀😀😀😀', '😀😀😀😀...', true],
  ])('labels %j as %j', (title, text, long) => {
    expect(tabLabel(title)).toEqual({ text, long });
  });

  it('caps the reminder badge at 9+', () => {
    expect([badgeText(9), badgeText(12)]).toEqual(['9', '9+']);
  });
});
