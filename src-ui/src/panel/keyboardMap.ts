// The panel's keyboard map: undo, hiding and search from anywhere but a modal view, Escape closing
// from the inside out, and a keyboard cursor over the to-do list.
import { hasModalView } from '@/dock/overlays';
import type { AppStore } from '@/store/app';
import { changeRow, keyboardTodos, rowIdOf } from '@/board/listCursor';
import type { TodoRecord } from '@/types/snapshot';
import { isComposingEvent } from '@/ui/composition';
import { isEditableElement } from '@/ui/editable';
import { dispatchTodoCommand, type TodoCommandAction } from '@/ui/events';
import { keyOf, opensMenu } from '@/ui/keys';

export interface KeyboardMapActions {
  hidePanel(): void;
  openSearch(): void;
}

function menuOpen(store: AppStore): boolean {
  return store.appMenuOpen || store.addMenuOpen || store.openTodoMenuId !== null;
}

function drawerOpen(store: AppStore): boolean {
  return (
    store.searchOpen || store.reminderCenterOpen || store.tagManagerOpen || store.unplannedOpen ||
    store.trashOpen || store.archiveOpen || store.noteNavigatorOpen || store.settingsOpen
  );
}

/** Enter and Space on a button or a check box press it; they are not the list's keys there. */
function pressesControl(event: KeyboardEvent): boolean {
  const key = keyOf(event);
  if (key !== 'Enter' && key !== ' ') return false;
  const target = event.target instanceof Element ? event.target : null;
  return target?.closest('button, a[href], input, [role="button"], [role="menuitem"], [role="checkbox"]') != null;
}

/**
 * The composer with nothing in it: where the focus goes when the last open to-do leaves the list,
 * so that the undo on offer is a key away. It has no text of its own to undo.
 */
function isEmptyComposer(target: EventTarget | null): boolean {
  return target instanceof HTMLInputElement && target.hasAttribute('data-focus-home') && target.value === '';
}

function closeMenus(store: AppStore): void {
  store.appMenuOpen = false;
  store.addMenuOpen = false;
  store.openTodoMenuId = null;
}

export function createPanelKeydown(store: AppStore, actions: KeyboardMapActions) {
  function moveCursor(list: TodoRecord[], index: number, step: 1 | -1): void {
    const next = index < 0 ? (step === 1 ? 0 : list.length - 1) : (index + step + list.length) % list.length;
    store.keyboardTodoId = list[next]?.id ?? null;
  }

  function command(event: KeyboardEvent, id: string, action: TodoCommandAction): void {
    event.preventDefault();
    dispatchTodoCommand({ id, action });
  }

  function handleListKey(event: KeyboardEvent): void {
    const list = keyboardTodos(store);
    const index = list.findIndex((todo) => todo.id === store.keyboardTodoId);
    const todo = list[index];
    const key = keyOf(event);
    if ((key === 'ArrowDown' || key === 'ArrowUp') && list.length > 0) {
      event.preventDefault();
      moveCursor(list, index, key === 'ArrowDown' ? 1 : -1);
      return;
    }
    if (!todo || pressesControl(event)) return;
    // Completing and trashing act on the row the focus is in, never on one merely highlighted.
    const inRow = rowIdOf(event.target) === todo.id;
    if (key === 'Enter') command(event, todo.id, 'toggle-details');
    else if (key === 'F2') command(event, todo.id, 'rename');
    else if (opensMenu(event)) command(event, todo.id, 'open-menu');
    else if (key === ' ' && inRow) {
      event.preventDefault();
      changeRow(store, todo.id, () => store.toggleTodo(todo));
    } else if (key === 'Delete' && inRow) {
      event.preventDefault();
      changeRow(store, todo.id, () => store.deleteTodo(todo.id));
    } else if (key === 'Escape') dispatchTodoCommand({ id: todo.id, action: 'escape' });
  }

  /** Undo, hide and search: they wait while a modal view shows (the query runs only for them). */
  function handleGlobalKey(event: KeyboardEvent, editable: boolean): boolean {
    const key = keyOf(event);
    const letter = key.length === 1 ? key.toLowerCase() : '';
    const toastShowing = store.undoNotice !== null || store.completionToastTodoId !== null;
    const undo = event.ctrlKey && !event.shiftKey && letter === 'z' && toastShowing &&
      (!editable || isEmptyComposer(event.target)) && !isComposingEvent(event);
    const hide = event.ctrlKey && event.shiftKey && letter === 'h';
    const search = event.ctrlKey && letter === 'k';
    if (!(undo || hide || search)) return false;
    if (hasModalView()) return true;
    event.preventDefault();
    if (hide) actions.hidePanel();
    else if (search) actions.openSearch();
    else if (store.undoNotice) store.undoLastAction();
    else store.undoCompletedTodo();
    return true;
  }

  return function handlePanelKeydown(event: KeyboardEvent): void {
    // A view that handled the key (a menu's Escape, a dialog's Tab) has the last word; a key that
    // ends an input method's composition belongs to it alone.
    if (event.defaultPrevented || isComposingEvent(event)) return;
    const editable = isEditableElement(event.target);
    if (handleGlobalKey(event, editable)) return;
    const key = keyOf(event);
    if (key === 'Escape' && menuOpen(store)) {
      closeMenus(store);
    } else if (key === 'Escape' && drawerOpen(store)) {
      store.closeGlobalOverlays();
    } else if (!editable && store.isTodoMode && !menuOpen(store) && !drawerOpen(store)) {
      handleListKey(event);
    }
  };
}
