import { describe, expect, it, vi } from 'vitest';
import type { QuickAddResult } from '@/quickAdd/messages';
import type { TodoRecord } from '@/types/snapshot';
import { createQuickAddResponder } from './quickAddAnswers';

const good = {
  requestId: 'r1', title: '开会', dueDate: '2025-03-13T00:00:00', remindAt: '2025-03-13T15:00:00.000',
  priority: 3, tagIds: ['t1'], tagNames: ['工作'], repeatRule: 'weekly',
};

function responder(lastError = '') {
  const added: string[] = [];
  const store = {
    addTodoWithDetails: vi.fn((request: { title: string }) => {
      if (!request.title.trim()) return null;
      added.push(request.title);
      return {} as TodoRecord;
    }),
    saveNow: vi.fn(async () => {}),
    lastError,
  };
  const answers: QuickAddResult[] = [];
  const handle = createQuickAddResponder(store, async (result) => {
    answers.push(result);
  });
  return { handle, added, answers, store };
}

describe('reading a quick-add request', () => {
  it.each([
    ['no object', null],
    ['no request id', { ...good, requestId: '' }],
  ])('leaves %s unanswered', async (_, payload) => {
    const { handle, added, answers } = responder();
    await handle(payload);
    expect([added, answers]).toEqual([[], []]);
  });

  it.each([
    ['a title that is not text', { ...good, title: 42 }],
    ['tag ids that are not a list of texts', { ...good, tagIds: ['a', 1] }],
    ['missing tag ids', { ...good, tagIds: undefined }],
    ['tag names that are not texts', { ...good, tagNames: [null] }],
    ['a day that does not exist', { ...good, dueDate: '2025-02-30T00:00:00' }],
    ['a due day with a time of day', { ...good, dueDate: '2025-03-13T08:00:00' }],
    ['a reminder that is no local time', { ...good, remindAt: '2025-03-13T15:00:00Z' }],
    ['a reminder hour 24', { ...good, remindAt: '2025-03-13T24:00:00' }],
    ['a priority above 3', { ...good, priority: 4 }],
    ['a fractional priority', { ...good, priority: 1.5 }],
    ['a priority given as text', { ...good, priority: '2' }],
    ['an unknown repeat rule', { ...good, repeatRule: 'hourly' }],
  ])('refuses %s', async (_, payload) => {
    const { handle, added, answers } = responder();
    await handle(payload);
    expect(added).toEqual([]);
    expect(answers).toEqual([{ requestId: 'r1', ok: false, error: '待办内容无效' }]);
  });

  it('takes a full request as sent, and absent optional fields as none', async () => {
    const { handle, store } = responder();
    await handle(good);
    await handle({ requestId: 'r2', title: '买菜', tagIds: [], dueDate: '2025-03-13' });
    expect(store.addTodoWithDetails.mock.calls.map(([request]) => request)).toEqual([good, {
      requestId: 'r2', title: '买菜', dueDate: '2025-03-13T00:00:00', remindAt: null, priority: 0, tagIds: [],
      tagNames: [], repeatRule: null,
    }]);
  });
});

describe('answering quick-add requests', () => {
  it('creates one to-do per request id, however often it is sent', async () => {
    const { handle, added, answers } = responder();
    await Promise.all([handle(good), handle(good)]);
    await handle(good);
    expect(added).toEqual(['开会']);
    expect(answers).toEqual(Array(3).fill({ requestId: 'r1', ok: true }));
  });

  it('refuses malformed and blank requests, and carries a failed save into the answer', async () => {
    const { handle, answers, added } = responder();
    await handle({ ...good, requestId: 'bad', priority: 9 });
    await handle({ ...good, requestId: 'blank', title: '   ' });
    await handle({ title: 'no id' });
    expect(added).toEqual([]);
    expect(answers).toEqual([
      { requestId: 'bad', ok: false, error: '待办内容无效' },
      { requestId: 'blank', ok: false, error: '待办内容无效' },
    ]);

    const failing = responder('保存失败：磁盘已满');
    await failing.handle(good);
    expect(failing.answers).toEqual([{ requestId: 'r1', ok: false, error: '保存失败：磁盘已满' }]);
  });
});
