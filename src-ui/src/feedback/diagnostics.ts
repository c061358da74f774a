// The non-sensitive facts a feedback entry may carry: versions, environment, counts and a few
// switches. No titles, notes, steps, tag names or note texts.
import { uiVersion } from '@/appVersion';
import { defaultThemeId } from '@/theme/themes';
import { noteBoardKind } from '@/store/defaults';
import type { AppSnapshot } from '@/types/snapshot';

export interface FeedbackDiagnostics {
  appVersion: string;
  platform: string;
  language: string;
  themeId: string;
  counts: { todos: number; openTodos: number; notes: number; archivedNotes: number; tags: number };
  settings: { autoCollapse: boolean; compactList: boolean };
}

export function buildDiagnostics(snapshot: AppSnapshot): FeedbackDiagnostics {
  const todos = snapshot.todos.filter((todo) => !todo.deletedAt);
  const notes = snapshot.categories.filter((category) => category.kind === noteBoardKind);
  const themeId = snapshot.settings.themeId;
  return {
    appVersion: uiVersion,
    platform: navigator.userAgent,
    language: navigator.language,
    themeId: typeof themeId === 'string' && themeId ? themeId : defaultThemeId,
    counts: {
      todos: todos.length,
      openTodos: todos.filter((todo) => !todo.isDone).length,
      notes: notes.length,
      archivedNotes: notes.filter((note) => note.isArchived).length,
      tags: snapshot.tags.length,
    },
    settings: {
      autoCollapse: snapshot.settings.isAutoSideCollapseEnabled !== false,
      compactList: snapshot.settings.compactList === true,
    },
  };
}
