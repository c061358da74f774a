import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '@/testing/fakeShell';
import { reminderRecord, storedSnapshot, templateRecord, todoRecord } from '@/testing/records';
import type { AppSnapshot } from '@/types/snapshot';
import { useAppStore, type AppStore } from './app';

// Texts at a limit that end in a character outside the Basic Multilingual Plane (two UTF-16
// units): the store keeps it whole when it fits, else cuts before it, never through it.
const astral = '😀';
const fitting = (limit: number) => `${'a'.repeat(limit - 2)}${astral}`;
const overflowing = (limit: number) => `${'a'.repeat(limit - 1)}${astral}`;

const todo = todoRecord({ id: 'todo-1' });

/**
 * A native side that refuses a snapshot holding a lone surrogate, as the real parser does. The
 * page's JSON writer escapes only lone surrogates, so an escape marks one.
 */
function installStrictShell(loaded: AppSnapshot) {
  const saved: AppSnapshot[] = [];
  installFakeShell({
    load_snapshot: () => structuredClone(loaded),
    save_snapshot: (args) => {
      const text = JSON.stringify(args);
      if (/\\ud[89a-f]/i.test(text)) throw 'invalid payload: lone surrogate';
      saved.push((JSON.parse(text) as { snapshot: AppSnapshot }).snapshot);
      return null;
    },
  });
  return saved;
}

async function storeOver(loaded: AppSnapshot): Promise<{ store: AppStore; saved: AppSnapshot[] }> {
  const saved = installStrictShell(loaded);
  const store = useAppStore();
  await store.initialize();
  await vi.runAllTimersAsync();
  return { store, saved };
}

const templateInput = {
  name: '周报', title: '写周报', notes: '', priority: 0, tagIds: [], stepTitles: [], dueOffsetDays: null,
};

interface LimitCase {
  limit: number;
  /** Puts the text into the store: an action on a loaded snapshot, or the snapshot as loaded. */
  enter: (text: string) => { loaded: AppSnapshot; act?: (store: AppStore) => unknown };
  read: (snapshot: AppSnapshot) => string | undefined;
}

const cases: Record<string, LimitCase> = {
  'template name (saved)': {
    limit: 30,
    enter: (name) => ({ loaded: storedSnapshot(), act: (store) => store.saveTodoTemplate({ ...templateInput, name }) }),
    read: (s) => s.templates[0]?.name,
  },
  'template title (saved)': {
    limit: 120,
    enter: (title) => ({ loaded: storedSnapshot(), act: (store) => store.saveTodoTemplate({ ...templateInput, title }) }),
    read: (s) => s.templates[0]?.title,
  },
  'template notes (saved)': {
    limit: 2_000,
    enter: (notes) => ({ loaded: storedSnapshot(), act: (store) => store.saveTodoTemplate({ ...templateInput, notes }) }),
    read: (s) => s.templates[0]?.notes,
  },
  'template step (saved)': {
    limit: 120,
    enter: (step) => ({
      loaded: storedSnapshot(),
      act: (store) => store.saveTodoTemplate({ ...templateInput, stepTitles: [step] }),
    }),
    read: (s) => s.templates[0]?.steps[0]?.title,
  },
  'reminder label (added)': {
    limit: 60,
    enter: (label) => ({
      loaded: storedSnapshot({ todos: [todo] }),
      act: (store) => store.addAdvancedReminder(todo.id, { remindAt: '2025-03-20T09:00:00.000', kind: 'custom', label }),
    }),
    read: (s) => s.advancedReminders[0]?.label,
  },
  'template name (loaded)': {
    limit: 30,
    enter: (name) => ({ loaded: storedSnapshot({ templates: [templateRecord({ name })] }) }),
    read: (s) => s.templates[0]?.name,
  },
  'template title (loaded)': {
    limit: 120,
    enter: (title) => ({ loaded: storedSnapshot({ templates: [templateRecord({ title })] }) }),
    read: (s) => s.templates[0]?.title,
  },
  'template notes (loaded)': {
    limit: 2_000,
    enter: (notes) => ({ loaded: storedSnapshot({ templates: [templateRecord({ notes })] }) }),
    read: (s) => s.templates[0]?.notes,
  },
  'template step (loaded)': {
    limit: 120,
    enter: (title) => ({
      loaded: storedSnapshot({ templates: [templateRecord({ steps: [{ id: 'step-1', title, isDone: false }] })] }),
    }),
    read: (s) => s.templates[0]?.steps[0]?.title,
  },
  'quick-add preset name (loaded)': {
    limit: 30,
    enter: (name) => ({ loaded: { ...storedSnapshot(), quickAddPresets: [{ id: 'preset-1', name }] } as never }),
    read: (s) => s.quickAddPresets[0]?.name,
  },
  'saved filter name (loaded)': {
    limit: 30,
    enter: (name) => ({ loaded: { ...storedSnapshot(), savedFilters: [{ id: 'filter-1', name }] } as never }),
    read: (s) => s.savedFilters[0]?.name,
  },
  'reminder label (loaded)': {
    limit: 60,
    enter: (label) => ({
      loaded: storedSnapshot({ todos: [todo], advancedReminders: [reminderRecord({ todoId: todo.id, label })] }),
    }),
    read: (s) => s.advancedReminders[0]?.label,
  },
};

beforeEach(() => {
  setActivePinia(createPinia());
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2025, 2, 12, 10, 0));
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

describe('texts at their limits', () => {
  it.each(Object.entries(cases))('%s: stored whole or cut cleanly, and saved', async (_, { limit, enter, read }) => {
    for (const [text, expected] of [
      [fitting(limit), fitting(limit)],
      [overflowing(limit), 'a'.repeat(limit - 1)],
    ]) {
      setActivePinia(createPinia());
      const { loaded, act } = enter(text!);
      const { store, saved } = await storeOver(loaded);
      expect(act?.(store) ?? true).toBeTruthy();
      await vi.runAllTimersAsync();
      expect(read(store.snapshot)).toBe(expected);
      expect(store.lastError).toBe('');
      expect(read(saved.at(-1)!)).toBe(expected);

      expect(store.addTodo('之后的修改')).not.toBeNull();
      await vi.runAllTimersAsync();
      expect(store.lastError).toBe('');
      expect(saved.at(-1)!.todos.map((t) => t.title)).toContain('之后的修改');
    }
  });
});
