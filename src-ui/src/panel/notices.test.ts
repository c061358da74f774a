import { nextTick, reactive } from 'vue';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { createPanelNotices, dropSpentReminderToasts } from './notices';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

it('a plain notice goes after 3.6 s; a reminder toast turns compact after 15 s and stays', () => {
  const { notice, showNotice, showReminderToast } = createPanelNotices();
  showNotice('复制成功', '周报已复制');
  vi.advanceTimersByTime(3_599);
  expect(notice.value?.title).toBe('复制成功');
  vi.advanceTimersByTime(1);
  expect(notice.value).toBeNull();

  showReminderToast('t1', '开会');
  vi.advanceTimersByTime(15_000);
  expect(notice.value).toEqual({ title: '待办提醒', message: '开会', todoId: 't1', compact: true });
  vi.advanceTimersByTime(600_000);
  expect(notice.value?.compact).toBe(true);
});

it('a newer notice replaces the shown one and restarts the timer', () => {
  const { notice, showNotice, showReminderToast } = createPanelNotices();
  showReminderToast('t1', '开会');
  vi.advanceTimersByTime(14_000);
  showNotice('面板已复位', '已恢复默认大小');
  vi.advanceTimersByTime(3_000);
  expect(notice.value?.title).toBe('面板已复位');
  vi.advanceTimersByTime(600);
  expect(notice.value).toBeNull();
});

it('notices shown as a list follow one another, until a newer notice drops the rest', () => {
  const { notice, showNotices, showNotice } = createPanelNotices();
  showNotices([{ title: '已完成安全检查', message: '' }, { title: '快捷键不可用', message: '' }, { title: '第三', message: '' }]);
  vi.advanceTimersByTime(3_600);
  expect(notice.value?.title).toBe('快捷键不可用');
  showNotice('复制成功', '周报已复制');
  vi.advanceTimersByTime(3_600);
  expect(notice.value).toBeNull();
});

it('a reminder toast goes once its to-do waits no more, and the compact one once no reminder waits', async () => {
  const notices = createPanelNotices();
  const waiting = reactive({ pendingReminders: [{ id: 't1' }, { id: 't2' }], pendingReminderCount: 2 });
  const stop = dropSpentReminderToasts(notices, waiting);
  notices.showReminderToast('t1', '开会');
  waiting.pendingReminders = [{ id: 't1' }];
  waiting.pendingReminderCount = 1;
  await nextTick();
  expect(notices.notice.value?.todoId).toBe('t1');
  waiting.pendingReminders = [{ id: 't2' }];
  await nextTick();
  expect(notices.notice.value).toBeNull();

  notices.showReminderToast('t2', '写周报');
  vi.advanceTimersByTime(15_000);
  waiting.pendingReminders = [{ id: 't3' }];
  await nextTick();
  expect(notices.notice.value?.compact).toBe(true);
  waiting.pendingReminders = [];
  waiting.pendingReminderCount = 0;
  await nextTick();
  expect(notices.notice.value).toBeNull();

  notices.showNotice('复制成功', '周报已复制');
  await nextTick();
  expect(notices.notice.value?.title).toBe('复制成功');
  stop();
});
