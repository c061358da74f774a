// The two page-wide window events through which views talk to the panel and to one another.

export const noticeEvent = 'pinlet-notice';
export const todoCommandEvent = 'pinlet-todo-command';

/** The one notice the panel shows at a time; `todoId` and `compact` belong to reminder toasts,
 *  `success` marks a notice that reports a finished action rather than asking for attention. */
export interface PanelNotice {
  title: string;
  message: string;
  todoId?: string;
  compact?: boolean;
  success?: boolean;
}

export type TodoCommandAction = 'toggle-details' | 'rename' | 'open-menu' | 'escape';

export interface TodoCommand {
  id: string;
  action: TodoCommandAction;
}

/** Asks the panel to show a notice, from any view. */
export function dispatchNotice(title: string, message: string, success = false): void {
  window.dispatchEvent(new CustomEvent(noticeEvent, { detail: { title, message, success } }));
}

/** Asks the to-do item with `id` to act; the panel keyboard map sends these. */
export function dispatchTodoCommand(command: TodoCommand): void {
  window.dispatchEvent(new CustomEvent(todoCommandEvent, { detail: command }));
}
