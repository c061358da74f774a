import { describe, expect, it } from 'vitest';
import { todoRecord as todo } from '@/testing/records';
import { factsLine, todoFacts } from './todoFacts';

describe('todo facts', () => {
  it('lists day, reminder, extra reminders, repeat and steps; shows three and counts the rest', () => {
    const record = todo({
      dueDate: '2025-03-12T00:00:00',
      remindAt: '2025-03-12T09:05:00.000',
      repeatRule: 'after-week',
      steps: [
        { id: 's1', title: '一', isDone: true },
        { id: 's2', title: '二', isDone: false },
      ],
    });
    const facts = todoFacts(record, 2, '2025-03-12');
    expect(facts).toEqual(['今天', `提醒 ${new Date(2025, 2, 12, 9, 5).toLocaleString('zh-CN', {
      month: 'numeric', day: 'numeric', hour: '2-digit', minute: '2-digit',
    })}`, '另有 2 条提醒', '↻ 完成后7天', '1/2步']);
    expect(factsLine(facts)).toEqual({ text: facts.slice(0, 3).join(' · '), more: 2, tooltip: facts.join(' · ') });
  });

  it('shows another day by its key and leaves out what the to-do lacks', () => {
    expect(todoFacts(todo({ dueDate: '2025-03-14T00:00:00' }), 0, '2025-03-12')).toEqual(['2025-03-14']);
    expect(factsLine([])).toEqual({ text: '', more: 0, tooltip: '' });
  });
});
