// The one store of the panel, `app`.
//
// How it is put together: `createStoreCore` owns the state, the snapshot lifecycle, the save
// pipeline and the theme; `useBoardViews` adds the derived views and navigation. Every group of
// edit actions lives in its own module as a function that receives the shared context (state
// refs, `settings`, the getters, `scheduleSave(delay?)`, `saveNow()`) and returns its actions,
// getters and any state of its own:
//
//   export function useTodoActions(ctx: StoreContext) {
//     function renameTodo(id: string, title: string): void {
//       const todo = ctx.snapshot.value.todos.find((t) => t.id === id);
//       if (!todo) return;
//       todo.title = title;
//       ctx.scheduleSave();
//     }
//     return { renameTodo };
//   }
//
// An action changes `ctx.snapshot.value` in place and then asks for a save; refs a group
// returns become store state. Add a group by composing it below.
import { defineStore } from 'pinia';
import { createStoreCore } from './core';
import type { StoreContext } from './context';
import { useNoteActions } from './notes';
import { useReminderActions } from './reminders';
import { useTagActions } from './tags';
import { useTemplateActions } from './templates';
import { useTodoActions } from './todos';
import { useBoardViews } from './views';

export const useAppStore = defineStore('app', () => {
  const core = createStoreCore();
  const context: StoreContext = { ...core, ...useBoardViews(core) };
  return {
    ...context,
    ...useTodoActions(context),
    ...useNoteActions(context),
    ...useTagActions(context),
    ...useTemplateActions(context),
    ...useReminderActions(context),
  };
});

export type AppStore = ReturnType<typeof useAppStore>;
