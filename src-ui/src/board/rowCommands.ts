import { todoCommandEvent, type TodoCommand } from '@/ui/events';

// One window listener and one collapse hook for all rows, not one per row: a board of a thousand
// rows mounts and unmounts them at every change of scope.

export interface RowHandlers {
  command: (action: TodoCommand['action']) => void;
  collapse: () => void;
}

const rows = new Map<string, RowHandlers>();

function onTodoCommand(event: Event): void {
  const command = (event as CustomEvent<TodoCommand>).detail;
  if (command) rows.get(command.id)?.command(command.action);
}

/** Registers the row of to-do `id`; returns its removal. */
export function registerRow(id: string, handlers: RowHandlers): () => void {
  if (rows.size === 0) window.addEventListener(todoCommandEvent, onTodoCommand);
  rows.set(id, handlers);
  return () => {
    if (rows.get(id) !== handlers) return;
    rows.delete(id);
    if (rows.size === 0) window.removeEventListener(todoCommandEvent, onTodoCommand);
  };
}

/** The panel collapsed: every row closes what floats over it. */
export function collapseRows(): void {
  for (const handlers of [...rows.values()]) handlers.collapse();
}
