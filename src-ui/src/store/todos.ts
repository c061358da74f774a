// To-do edits, repeats, batch actions and undo.
import type { StoreContext } from './context';

export function useTodoActions(_ctx: StoreContext) {
  return {};
}
