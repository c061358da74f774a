// The keyboard cursor over the to-do list, and where it and the focus go when an action takes a
// row out of the list (done, trashed, moved to another day).
import type { AppStore } from '@/store/app';
import type { TodoRecord } from '@/types/snapshot';
import { focusHome, withFocusSetAside } from '@/ui/focusable';

/** The to-dos the cursor walks, in the order the board shows them. */
export function keyboardTodos(store: AppStore): TodoRecord[] {
  if (store.boardScope === 'week') {
    return store.weekTodoGroups.flatMap((group) => [...group.openTodos, ...group.completedTodos]);
  }
  return store.completedExpanded ? [...store.openTodos, ...store.completedTodos] : store.openTodos;
}

/** The shown row of a to-do, if any. */
export function rowElement(id: string): HTMLElement | null {
  return document.querySelector<HTMLElement>(`.todo-item[data-todo-id="${CSS.escape(id)}"]`);
}

/** The id of the row that holds `element`, or null. */
export function rowIdOf(element: EventTarget | null): string | null {
  return element instanceof Element ? element.closest<HTMLElement>('.todo-item')?.dataset.todoId ?? null : null;
}

/**
 * Runs `change` on the to-do `id`, with the focused element set aside first. When the row has
 * left the list, the cursor goes to the row now at its place (the last one when it was last), and
 * a focus left on nothing follows it, or goes to the composer when the list is empty.
 */
export function changeRow(store: AppStore, id: string, change: () => void): void {
  const index = keyboardTodos(store).findIndex((todo) => todo.id === id);
  const focused = document.activeElement;
  const drawn = focused instanceof HTMLElement && focused !== document.body
    ? withFocusSetAside(focused, change)
    : Promise.resolve(change());
  const list = keyboardTodos(store);
  if (index < 0 || list.some((todo) => todo.id === id)) return;
  store.keyboardTodoId = list[Math.min(index, list.length - 1)]?.id ?? null;
  void drawn.then(() => {
    if (document.activeElement && document.activeElement !== document.body) return;
    const row = store.keyboardTodoId ? rowElement(store.keyboardTodoId) : null;
    if (row) row.focus({ preventScroll: true });
    else focusHome();
  });
}
