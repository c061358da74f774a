import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storedSnapshot, todoRecord } from '@/testing/records';
import { storeWith } from '@/testing/store';
import type { TodoRecord } from '@/types/snapshot';
import { todoCommandEvent, type TodoCommand } from '@/ui/events';
import { createPanelKeydown } from './keyboardMap';

const commands: TodoCommand[] = [];
const recordCommand = (event: Event) => commands.push((event as CustomEvent<TodoCommand>).detail);

beforeEach(() => {
  vi.useFakeTimers();
  commands.length = 0;
  window.addEventListener(todoCommandEvent, recordCommand);
});
afterEach(() => {
  vi.useRealTimers();
  window.removeEventListener(todoCommandEvent, recordCommand);
});

const today = '2025-03-12T00:00:00';

async function panelWith(titles: string[]) {
  const snapshot = storedSnapshot();
  const board = snapshot.categories[0]!.id;
  const todos = titles.map((title, i) => todoRecord({ title, dueDate: today, sortOrder: i, categoryId: board }));
  const store = await storeWith({ ...snapshot, todos });
  const actions = { hidePanel: vi.fn(), openSearch: vi.fn() };
  const handle = createPanelKeydown(store, actions);

  function press(
    key: string, init: KeyboardEventInit = {}, target: EventTarget = document.body,
    event = new KeyboardEvent('keydown', { key, cancelable: true, ...init }),
  ): KeyboardEvent {
    Object.defineProperty(event, 'target', { value: target });
    handle(event);
    return event;
  }
  const cursor = () => store.snapshot.todos.find((t: TodoRecord) => t.id === store.keyboardTodoId)?.title ?? null;
  /** The cursor's row: a key pressed with the focus in it targets it. */
  function cursorRow(): HTMLElement {
    const row = document.createElement('article');
    row.className = 'todo-item';
    row.dataset.todoId = store.keyboardTodoId ?? '';
    return row;
  }
  return { store, actions, press, cursor, cursorRow };
}

describe('the keyboard map', () => {
  it('walks the list with the arrows, wrapping, from the first (down) or the last (up)', async () => {
    const { press, cursor } = await panelWith(['a', 'b', 'c']);
    press('ArrowUp');
    expect(cursor()).toBe('c');
    press('ArrowDown');
    expect(cursor()).toBe('a');
    press('ArrowUp');
    expect(cursor()).toBe('c');
  });

  it('leaves Enter and Space to a focused button or check box, with the cursor set', async () => {
    const { press, store } = await panelWith(['a']);
    press('ArrowDown');
    const button = document.createElement('button');
    const box = Object.assign(document.createElement('input'), { type: 'checkbox' });
    expect(press('Enter', {}, button).defaultPrevented).toBe(false);
    expect(press(' ', {}, box).defaultPrevented).toBe(false);
    expect(commands).toEqual([]);
    expect(store.openTodos.length).toBe(1);
    press('Enter');
    expect(commands.map((c) => c.action)).toEqual(['toggle-details']);
  });

  it('keeps the cursor at the same place after Space or Delete takes the item out of the list', async () => {
    const { press, cursor, cursorRow, store } = await panelWith(['a', 'b', 'c']);
    press('ArrowUp');
    press(' ', {}, cursorRow());
    expect(cursor()).toBe('b');
    press('ArrowUp');
    press('Delete', {}, cursorRow());
    expect(cursor()).toBe('b');
    press('Delete', {}, cursorRow());
    expect(cursor()).toBe(null);
    expect(store.openTodos).toHaveLength(0);
  });

  it('completes and trashes only the row the focus is in', async () => {
    const { press, store } = await panelWith(['a', 'b']);
    press('ArrowDown');
    // The focus on a scope tab, then on nothing: the highlighted row stays.
    expect(press('Delete', {}, document.createElement('button')).defaultPrevented).toBe(false);
    expect(press(' ').defaultPrevented).toBe(false);
    expect(store.openTodos.map((t: TodoRecord) => t.title)).toEqual(['a', 'b']);
  });

  it('undoes with Ctrl+Z only outside text fields and only while an undo toast shows', async () => {
    const { press, store } = await panelWith(['a']);
    expect(press('z', { ctrlKey: true }).defaultPrevented).toBe(false);
    store.deleteTodo(store.snapshot.todos[0]!.id);
    press('z', { ctrlKey: true }, document.createElement('input'));
    expect(store.openTodos).toHaveLength(0);
    press('Z', { ctrlKey: true });
    expect(store.openTodos.map((t: TodoRecord) => t.title)).toEqual(['a']);
  });

  it('closes menus first, then drawers, and only then sends Escape to the item', async () => {
    const { press, store } = await panelWith(['a']);
    press('ArrowDown');
    store.searchOpen = true;
    store.appMenuOpen = true;
    press('Escape', { isComposing: true }); // ends an input method's composition, and nothing else
    expect([store.appMenuOpen, store.searchOpen]).toEqual([true, true]);
    press('Escape');
    expect([store.appMenuOpen, store.searchOpen]).toEqual([false, true]);
    press('Escape');
    expect(store.searchOpen).toBe(false);
    press('Enter');
    press('F10', { shiftKey: true });
    const handledByTheMenu = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
    handledByTheMenu.preventDefault();
    press('Escape', {}, document.body, handledByTheMenu);
    press('Escape');
    expect(commands.map((c) => c.action)).toEqual(['toggle-details', 'open-menu', 'escape']);
  });

  it('hides and searches from anywhere, text fields included', async () => {
    const { press, actions } = await panelWith([]);
    const field = document.createElement('textarea');
    press('H', { ctrlKey: true, shiftKey: true }, field);
    press('K', { ctrlKey: true, shiftKey: true }, field);
    expect([actions.hidePanel.mock.calls.length, actions.openSearch.mock.calls.length]).toEqual([1, 1]);
  });

  it('lets undo, hiding and search wait while a modal view shows', async () => {
    const { press, actions, store } = await panelWith(['a']);
    store.deleteTodo(store.snapshot.todos[0]!.id);
    for (const modal of ['onboarding-backdrop', 'advanced-reminder-backdrop']) {
      const backdrop = Object.assign(document.createElement('div'), { className: modal });
      document.body.append(backdrop);
      press('k', { ctrlKey: true });
      press('h', { ctrlKey: true, shiftKey: true });
      press('z', { ctrlKey: true });
      backdrop.remove();
    }
    expect([actions.openSearch.mock.calls.length, actions.hidePanel.mock.calls.length]).toEqual([0, 0]);
    expect(store.openTodos).toHaveLength(0);
    press('k', { ctrlKey: true });
    expect(actions.openSearch).toHaveBeenCalledTimes(1);
  });
});
