// Records and a panel start for the tests of the drawers, the rail and the title-bar menus.
import { installFakeShell, savedSnapshot } from './fakeShell.mjs';

let counter = 0;
const id = (prefix) => `${prefix}${String((counter += 1)).padStart(28, '0')}`;
const stamp = '2025-03-01T08:00:00.000';

export const todoBoardId = 'board0000000000000000000000000000';

export function todo(fields = {}) {
  return {
    id: id('todo'), title: '待办事项', isDone: false, createdAt: stamp, completedAt: null, dueDate: null,
    remindAt: null, reminderFired: false, notes: '', sortOrder: 0, priority: 0, categoryId: todoBoardId,
    tagIds: [], repeatRule: null, repeatSeriesId: null, repeatParentId: null, steps: [], deletedAt: null,
    ...fields,
  };
}

export function note(fields = {}) {
  return {
    id: id('note'), title: '便签', kind: 0, sortOrder: 1, content: '', createdAt: stamp, updatedAt: stamp,
    isFloating: false, floatLeft: null, floatTop: null, floatWidth: 300, floatHeight: 340, isFloatPinned: true,
    isArchived: false, archivedAt: null, archivedFromIndex: null, ...fields,
  };
}

export function tag(fields = {}) {
  return { id: id('tag'), name: '工作', color: '#E8734A', sortOrder: 0, ...fields };
}

/** A stored snapshot past the first run, with the to-do board first. */
export function snapshot({ todos = [], notes = [], tags = [], advancedReminders = [], settings = {} } = {}) {
  return {
    schemaVersion: 8,
    todos,
    notes: [],
    categories: [note({ id: todoBoardId, title: '待办', kind: 1, sortOrder: 0 }), ...notes],
    tags,
    templates: [],
    quickAddPresets: [],
    savedFilters: [],
    advancedReminders,
    settings: { layoutPresetVersion: 1, onboardingCompleted: true, activeCategoryId: todoBoardId, ...settings },
    migration: { importedLegacyData: false, legacySource: null, importedAt: null },
  };
}

/** Opens the panel over the fake shell with `data` stored, at `clock` when given. */
export async function openPanel(page, baseUrl, data, { clock } = {}) {
  if (clock) await page.clock.install({ time: clock });
  await installFakeShell(page, { snapshot: data });
  await page.goto(baseUrl);
  await page.locator('.app-shell').waitFor();
}

/** The last snapshot the page saved, once `ready` holds for it (polled for up to 3 s). */
export async function savedWhen(page, ready) {
  const deadline = Date.now() + 3000;
  for (;;) {
    const saved = await savedSnapshot(page);
    if (saved && ready(saved)) return saved;
    if (Date.now() > deadline) throw new Error(`no saved snapshot matched: ${ready}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/**
 * Answers the panel's confirmation dialog once it shows, by its buttons (true: "确定") or, with
 * `key`, by that key; returns the question's text.
 */
export async function answerQuestion(page, confirmed, { key } = {}) {
  const dialog = page.getByRole('dialog', { name: '请确认' });
  await dialog.waitFor();
  const text = (await dialog.locator('.confirm-text p').allInnerTexts()).join('\n');
  if (key) await page.keyboard.press(key);
  else await dialog.getByRole('button', { name: confirmed ? '确定' : '取消', exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
  return text;
}
