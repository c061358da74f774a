// The short texts of a to-do row: its facts line.
import type { TodoRecord, TodoRepeatRule } from '@/types/snapshot';
import { toDateKey } from '@/utils/date';

const repeatLabels: Record<TodoRepeatRule, string> = {
  daily: '每天',
  weekdays: '工作日',
  weekly: '每周',
  monthly: '每月',
  'after-week': '完成后7天',
};

const shownFacts = 3;

/** "3/5 09:30" in the zh-CN form: numeric month and day, two-digit hour and minute. */
export function formatReminderTime(value: string | Date): string {
  return new Date(value).toLocaleString('zh-CN', {
    month: 'numeric',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });
}

/** Day, reminder, further reminders, repeat and steps, as far as the to-do has them. */
export function todoFacts(todo: TodoRecord, advancedCount: number, today: string): string[] {
  const facts: string[] = [];
  const due = toDateKey(todo.dueDate);
  if (due) facts.push(due === today ? '今天' : due);
  if (todo.remindAt && !Number.isNaN(Date.parse(todo.remindAt))) facts.push(`提醒 ${formatReminderTime(todo.remindAt)}`);
  if (advancedCount > 0) facts.push(`另有 ${advancedCount} 条提醒`);
  const repeat = todo.repeatRule ? repeatLabels[todo.repeatRule] : undefined;
  if (repeat) facts.push(`↻ ${repeat}`);
  if (todo.steps.length > 0) {
    facts.push(`${todo.steps.filter((step) => step.isDone).length}/${todo.steps.length}步`);
  }
  return facts;
}

/** The row shows three facts and counts the rest; the tooltip has them all. */
export function factsLine(facts: readonly string[]): { text: string; more: number; tooltip: string } {
  return {
    text: facts.slice(0, shownFacts).join(' · '),
    more: Math.max(0, facts.length - shownFacts),
    tooltip: facts.join(' · '),
  };
}
