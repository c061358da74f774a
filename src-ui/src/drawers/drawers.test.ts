import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reminderRecord, tagRecord, todoRecord } from '@/testing/records';
import { archiveGroupName, dueDayLabel, formatShortTime } from './format';
import { filterByQuery, todoSearchText, trashSearchText } from './matching';
import { laterMoment, reminderMoment, sameTimeTomorrow } from './reminders';
import { createSearch, searchEntries, type SearchStatus } from './search';

// Monday 2025-03-10, 10:00 local time.
const monday = new Date(2025, 2, 10, 10, 0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(monday);
});
afterEach(() => vi.useRealTimers());

describe('search', () => {
  const work = tagRecord({ name: 'Work' });
  const todos = [
    todoRecord({ title: 'done early', isDone: true, dueDate: '2025-03-01T00:00:00' }),
    todoRecord({ title: 'undated old', createdAt: '2025-01-01T08:00:00.000' }),
    todoRecord({ title: 'undated new', createdAt: '2025-02-01T08:00:00.000' }),
    todoRecord({ title: 'late', dueDate: '2025-04-01T00:00:00' }),
    todoRecord({ title: 'soon', dueDate: '2025-03-11T00:00:00', steps: [{ id: 's', title: '买票', isDone: false }] }),
    todoRecord({ title: 'TAGGED', tagIds: [work.id] }),
    todoRecord({ title: 'trashed', deletedAt: '2025-03-09T08:00:00.000' }),
  ];
  const entries = searchEntries(todos, [work]);
  const searchResults = (list: typeof entries, query: string, status: SearchStatus) => createSearch(list)(query, status);

  it('orders open before done, by due day with undated last, then newest first', () => {
    expect(searchResults(entries, '', 'all').map((todo) => todo.title)).toEqual([
      'soon', 'late', 'undated new', 'undated old', 'TAGGED', 'done early',
    ]);
    expect(searchResults(entries, '', 'done').map((todo) => todo.title)).toEqual(['done early']);
    expect(searchResults(entries, '', 'open')).toHaveLength(5);
  });

  it.each([
    ['a step title', '买票', ['soon']],
    ['a tag name in other case', ' work ', ['TAGGED']],
    ['upper case for a lower-case title', 'UNDATED', ['undated new', 'undated old']],
    ['nothing in the trash', 'trashed', []],
  ])('finds %s', (_case, query, titles) => {
    expect(searchResults(entries, query, 'all').map((todo) => todo.title)).toEqual(titles);
  });

  it('lists each row with its day or done mark, tags and steps', () => {
    const rows = searchResults(searchEntries([...todos, todoRecord({ title: 'today', dueDate: '2025-03-10T00:00:00' })], [work]), '', 'all');
    expect(Object.fromEntries(rows.map((row) => [row.title, row.meta]))).toMatchObject({
      today: '今天', soon: '3/11周二 · 1 步', 'undated new': '待安排', TAGGED: '待安排 · Work', 'done early': '已完成',
    });
  });

  it('shows at most 60 of 80 matches', () => {
    const many = Array.from({ length: 80 }, (_, i) => todoRecord({ title: `报告 ${i}` }));
    expect(searchResults(searchEntries(many, []), '报告', 'all')).toHaveLength(60);
  });

  describe('one query after another', () => {
    // 200 to-dos: every one holds "报", every third "报告", every seventh "报告书", so a query that
    // stopped at 60 matches is extended past the point where it stopped.
    const many = searchEntries(Array.from({ length: 200 }, (_, i) =>
      todoRecord({ title: `报${i % 3 === 0 ? '告' : ''}${i % 7 === 0 ? '书' : ''} ${i}`, isDone: i % 2 === 0 })), []);
    const fresh = (query: string, status: SearchStatus) => createSearch(many)(query, status).map((row) => row.title);

    it.each<[string, string[], SearchStatus]>([
      ['typing on', ['报', '报告', '报告书'], 'all'],
      ['typing on from an empty query', ['', '告'], 'all'],
      ['typing on in one status', ['报', '报告'], 'open'],
      ['going back', ['报告书', '报告', '报'], 'done'],
      ['a query that grows in the middle', ['报 1', '报告 1'], 'all'],
    ])('gives what a fresh search gives when %s', (_case, queries, status) => {
      const search = createSearch(many);
      for (const query of queries) expect(search(query, status).map((row) => row.title)).toEqual(fresh(query, status));
    });

    it('keeps the status apart and answers a repeated query with the same rows', () => {
      const search = createSearch(many);
      const open = search('报告', 'open');
      expect(search('报告', 'done').every((row) => row.isDone)).toBe(true);
      search('报告书', 'open');
      expect(search(' 报告 ', 'open')).toBe(open);
    });
  });

  it('keeps steps and tags apart from the title in the text looked in', () => {
    const todo = todoRecord({ title: 'a', notes: 'b', steps: [{ id: '1', title: 'c', isDone: false }] });
    expect(todoSearchText(todo, [])).toBe('a\nb\nc\n');
    expect(filterByQuery([todo], 'a\nb', trashSearchText)).toEqual([todo]);
  });
});

describe('dates shown in the drawers', () => {
  it.each([
    ['missing', null, '更早'],
    ['today', '2025-03-10T08:00:00.000', '今天'],
    ['the day before', '2025-03-09T23:00:00.000', '昨天'],
    ['five days before', '2025-03-05T08:00:00.000', '上周'],
    ['eight days before', '2025-03-02T08:00:00.000', '2025年3月'],
    ['in another year', '2024-12-30T08:00:00+08:00', '2024年12月'],
  ])('groups a note archived %s', (_case, archivedAt, group) => {
    expect(archiveGroupName(archivedAt)).toBe(group);
  });

  it('names a day this week after yesterday as this week', () => {
    vi.setSystemTime(new Date(2025, 2, 14, 10, 0));
    expect(archiveGroupName('2025-03-11T08:00:00.000')).toBe('本周');
  });

  it('shows due days and short times relative to today', () => {
    expect(dueDayLabel('')).toBe('待安排');
    expect(dueDayLabel('2025-03-10')).toBe('今天');
    expect(dueDayLabel('2025-03-12')).toBe('3/12周三');
    expect(formatShortTime('2025-03-10T07:05:00.000')).toBe('07:05');
    expect(formatShortTime('2025-03-01T19:30:00.000')).toBe('3/1 19:30');
    expect(formatShortTime(null)).toBe('未知');
  });
});

describe('reminder centre times', () => {
  it('shows the own reminder once fired, else the earliest fired advanced one', () => {
    const todo = todoRecord({ remindAt: '2025-03-10T09:00:00.000' });
    const fired = [
      reminderRecord({ status: 'fired', remindAt: '2025-03-10T08:00:00.000', firedAt: '2025-03-10T08:30:00.000' }),
      reminderRecord({ status: 'fired', remindAt: '2025-03-10T08:10:00.000', firedAt: null }),
    ];
    expect(reminderMoment(todo, fired)).toBe('2025-03-10T08:10:00.000');
    expect(reminderMoment({ ...todo, reminderFired: true }, fired)).toBe('2025-03-10T09:00:00.000');
    expect(reminderMoment(todo, [])).toBe('');
  });

  it('snoozes to the same time tomorrow, from the reminder or from now', () => {
    const at = sameTimeTomorrow(todoRecord({ remindAt: '2025-03-10T08:30:00.000' }));
    expect(at).toEqual(new Date(2025, 2, 11, 8, 30, 0));
    expect(sameTimeTomorrow(todoRecord({ remindAt: 'garbage' }))).toEqual(new Date(2025, 2, 11, 10, 0, 0));
  });

  it.each([
    ['later today', '2025-03-10', '11:00', new Date(2025, 2, 10, 11, 0)],
    ['earlier today', '2025-03-10', '09:00', null],
    ['a day that does not exist', '2025-02-30', '09:00', null],
    ['a bad time', '2025-03-11', '25:00', null],
  ])('accepts a custom snooze %s only when it is a later moment', (_case, day, clock, expected) => {
    expect(laterMoment(day, clock)).toEqual(expected);
  });
});
