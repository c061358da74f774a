import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reactive } from 'vue';
import type { TagRecord } from '@/types/snapshot';
import { createQuickAddForm, quickAddHeight, recentSummary, type QuickAddContext } from './form';
import { readRecent, recentStorageKey, type QuickAddRecent } from './recent';

const tags: TagRecord[] = [
  { id: 'tw', name: 'Work', color: '#336699', sortOrder: 0 },
  { id: 'th', name: '家里', color: '#993366', sortOrder: 1 },
  { id: 'tr', name: '读书', color: '#669933', sortOrder: 2 },
];

function formWith(input: string, recent: QuickAddRecent | null = null) {
  const context = reactive<QuickAddContext>({ tags, naturalLanguage: true, recent });
  const form = createQuickAddForm(context);
  form.state.input = input;
  return form;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 2, 10, 10, 0)); // Tuesday 10 March 2026, 10:00
});

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

describe('quick-add form', () => {
  it('follows the parsed text: day, reminder and title', () => {
    const form = formWith('明晚八点半打电话');
    expect(form.tokens.value.map((token) => token.label)).toEqual(['明晚', '20:30 提醒']);
    expect(form.previewSummary.value).toBe('明天 · 20:30 提醒');
    expect(form.choiceSummary.value).toBe('明天 · 20:30 提醒');
    expect(form.request()).toMatchObject({
      title: '打电话', dueDate: '2026-03-11T00:00:00', remindAt: '2026-03-11T20:30:00.000', priority: 0,
    });
  });

  it('an undated choice drops the reminder, and the choice outlives later typing', () => {
    const form = formWith('明晚八点半打电话');
    form.chooseDue('none');
    expect(form.reminderMode.value).toBe('none');
    form.state.input = '后天十点打电话';
    expect(form.request()).toMatchObject({ dueDate: null, remindAt: null });
  });

  it('keeps the parsed day while the calendar is open, until a day is picked', () => {
    const form = formWith('后天上午10点 体检');
    form.chooseDue('custom');
    expect(form.state.calendarOpen).toBe(true);
    expect(form.request()).toMatchObject({ dueDate: '2026-03-12T00:00:00', remindAt: '2026-03-12T10:00:00.000' });
    form.pickDay('2026-03-20');
    expect(form.state.calendarOpen).toBe(false);
    expect(form.request()).toMatchObject({ dueDate: '2026-03-20T00:00:00', remindAt: '2026-03-20T10:00:00.000' });
  });

  it('sends known tags by id without regard to case, unknown ones by name, none by name once touched', () => {
    const form = formWith('开会 #work #新项目');
    expect(form.request()).toMatchObject({ title: '开会', tagIds: ['tw'], tagNames: ['新项目'] });
    form.toggleTag('th');
    expect(form.request()).toMatchObject({ tagIds: ['tw', 'th'], tagNames: [] });
    form.toggleTag('tw');
    expect(form.request().tagIds).toEqual(['th']);
  });

  it('summarises priority and more than two tags in the context order', () => {
    const form = formWith('写周报');
    form.choosePriority(2);
    for (const tag of ['tr', 'tw', 'th']) form.toggleTag(tag);
    expect(form.previewSummary.value).toBe('今天 · !! 优先级 · #Work · #家里 · +1 标签');
  });

  it('a text of recognised pieces only previews but sends no title', () => {
    const form = formWith('明天');
    expect(form.previewTitle.value).toBe('明天');
    expect(form.requestTitle.value).toBe('');
  });

  it('typed time parts become a custom reminder, clamped', () => {
    const form = formWith('开会');
    form.typeTimePart('hour', '30');
    form.typeTimePart('minute', '');
    expect([form.reminderMode.value, form.reminderTime.value]).toEqual(['custom', '23:00']);
    form.typeTimePart('minute', '7.9');
    expect(form.request().remindAt).toBe('2026-03-10T23:07:00.000');
    form.typeTimePart('minute', 'abc');
    form.typeTimePart('hour', '-4');
    expect(form.reminderTime.value).toBe('00:00');
    form.typeTimePart('hour', '12');
    expect(form.reminderTime.value).toBe('12:00');
  });

  it('applies recent settings to the current day, keeping only tags that still exist', () => {
    const recent: QuickAddRecent = { dueMode: 'today', dueKey: '2026-03-01', reminderMode: '18:00', time: '18:00',
      tagIds: ['gone', 'tr'] };
    const form = formWith('买菜', recent);
    form.applyRecent(recent);
    expect(form.request()).toMatchObject({ dueDate: '2026-03-10T00:00:00', remindAt: '2026-03-10T18:00:00.000',
      tagIds: ['tr'] });
    expect(recentSummary(recent, tags)).toBe('今天 · 18:00提醒 · #读书');
    expect(recentSummary({ ...recent, dueMode: 'custom', dueKey: null, reminderMode: 'none', tagIds: [] }, tags))
      .toBe('选择日期');
  });

  it('reset clears everything but may keep the options panel', () => {
    const form = formWith('明天开会 !!');
    form.state.optionsOpen = true;
    form.choosePriority(3);
    form.reset(true);
    expect(form.state.optionsOpen).toBe(true);
    expect([form.state.input, form.priority.value, form.dueMode.value]).toEqual(['', 0, 'today']);
    form.reset();
    expect(form.state.optionsOpen).toBe(false);
  });
});

describe('window height', () => {
  it.each([
    [{ optionsOpen: false, calendarOpen: false, chipsOrErrors: true, preview: true, recent: true }, 338],
    [{ optionsOpen: false, calendarOpen: false, chipsOrErrors: false, preview: false, recent: false }, 218],
    [{ optionsOpen: true, calendarOpen: false, chipsOrErrors: true, preview: true, recent: false }, 548],
    [{ optionsOpen: true, calendarOpen: true, chipsOrErrors: true, preview: true, recent: true }, 752],
  ])('%o -> %i', (parts, height) => {
    expect(quickAddHeight(parts)).toBe(height);
  });
});

describe('stored recent settings', () => {
  const good = { dueMode: 'custom', dueKey: '2026-02-28', reminderMode: 'custom', time: '07:45', tagIds: ['a'] };
  it.each([
    ['a complete record', JSON.stringify(good), good],
    ['no day', JSON.stringify({ ...good, dueMode: 'none', dueKey: null }), { ...good, dueMode: 'none', dueKey: null }],
    ['nothing stored', null, null],
    ['not JSON', '{oops', null],
    ['an unknown due mode', JSON.stringify({ ...good, dueMode: 'later' }), null],
    ['an impossible day', JSON.stringify({ ...good, dueKey: '2026-02-30' }), null],
    ['a malformed time', JSON.stringify({ ...good, time: '7:45' }), null],
    ['tags that are not texts', JSON.stringify({ ...good, tagIds: [1] }), null],
    ['an unknown reminder mode', JSON.stringify({ ...good, reminderMode: '12:00' }), null],
  ])('%s', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(recentStorageKey, stored);
    expect(readRecent()).toEqual(expected);
  });
});
