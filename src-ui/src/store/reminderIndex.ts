// The to-dos a reminder can concern: those with a reminder of their own (a time, or one marked
// fired) and those an advanced reminder names, in stored order. The reminder centre and the reminder loop walk these
// instead of every to-do; the store's change tracker tells the index of each write, so an edit
// re-reads one to-do and only a change of the lists themselves reads them all again.
import { ref } from 'vue';
import type { AdvancedReminder, TodoRecord } from '@/types/snapshot';

export interface ReminderSources {
  todos: readonly TodoRecord[];
  advancedReminders: readonly AdvancedReminder[];
}

/** `sources` gives the snapshot's plain lists: the ones the change tracker reports writes to. */
export function createReminderIndex(sources: () => ReminderSources) {
  /** Bumps with every note that may change the members or what a member holds. */
  const revision = ref(0);
  let members = new Set<TodoRecord>();
  /** The ids the advanced reminders name. */
  let named = new Set<string>();
  let readFrom: ReminderSources | null = null;
  let todosStale = true;
  let namedStale = true;

  const hasOwnReminder = (todo: TodoRecord) => todo.remindAt !== null || todo.reminderFired;
  const qualifies = (todo: TodoRecord) => hasOwnReminder(todo) || named.has(todo.id);

  /** A to-do was written: a member is kept while it qualifies; a newcomer is put in its place by a new read. */
  function noteTodo(todo: TodoRecord): void {
    if (todosStale) return;
    if (members.has(todo)) {
      if (!namedStale && !qualifies(todo)) members.delete(todo);
      revision.value += 1;
    } else if (hasOwnReminder(todo) || (!namedStale && named.has(todo.id))) {
      todosStale = true;
      revision.value += 1;
    }
  }

  /** The list of to-dos changed: records came, went or moved. */
  function noteTodoList(): void {
    todosStale = true;
    revision.value += 1;
  }

  /** An advanced reminder, or their list, changed: it may name another to-do. */
  function noteAdvanced(): void {
    namedStale = true;
    revision.value += 1;
  }

  /** Reads the named ids again; a to-do newly named that is not a member calls for a new read. */
  function refreshNamed(advanced: readonly AdvancedReminder[]): void {
    named = new Set(advanced.map((reminder) => reminder.todoId));
    namedStale = false;
    if (todosStale) return;
    const memberIds = new Set([...members].map((todo) => todo.id));
    for (const id of named) {
      if (!memberIds.has(id)) {
        todosStale = true;
        return;
      }
    }
  }

  /**
   * The members, in stored order; they may include a to-do that qualifies no more, never miss
   * one that does. Tracked by a computed or watcher that calls it.
   */
  function todosWithReminders(): ReadonlySet<TodoRecord> {
    void revision.value;
    const current = sources();
    if (readFrom?.todos !== current.todos) todosStale = true;
    if (readFrom?.advancedReminders !== current.advancedReminders) namedStale = true;
    readFrom = current;
    if (namedStale) refreshNamed(current.advancedReminders);
    if (todosStale) {
      members = new Set(current.todos.filter(qualifies));
      todosStale = false;
    }
    return members;
  }

  return { noteTodo, noteTodoList, noteAdvanced, todosWithReminders };
}
