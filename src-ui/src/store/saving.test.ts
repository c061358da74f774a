import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '@/testing/fakeShell';
import { reminderRecord, storedSnapshot, todoRecord } from '@/testing/records';
import type { AppSnapshot, SnapshotChanges } from '@/types/snapshot';
import { useAppStore } from './app';
import { unsavedEditsKey } from './unsavedMark';

interface Send {
  snapshot: AppSnapshot;
  settle: (error?: string) => void;
}

/**
 * A shell whose saves wait until the test settles them, one by one. Like the real bridge, it
 * writes the arguments as JSON as soon as it is called.
 */
function shellWithManualSaves(loaded: unknown = storedSnapshot()) {
  const sends: Send[] = [];
  const shell = installFakeShell({
    load_snapshot: () => structuredClone(loaded),
    save_snapshot: (args) =>
      new Promise((resolve, reject) => {
        const { snapshot } = JSON.parse(JSON.stringify(args)) as { snapshot: AppSnapshot };
        sends.push({ snapshot, settle: (error) => (error ? reject(error) : resolve(null)) });
      }),
  });
  return { shell, sends };
}

/** Lets the pending send start, answers it, and lets the loop go on. */
async function settleNextSend(sends: Send[], error?: string) {
  await vi.advanceTimersByTimeAsync(0);
  sends.shift()!.settle(error);
  await vi.advanceTimersByTimeAsync(0);
}

async function readyStore() {
  const store = useAppStore();
  await store.initialize();
  return store;
}

function editTitle(store: ReturnType<typeof useAppStore>, title: string) {
  store.snapshot.todos[0]!.title = title;
  store.scheduleSave();
}

// A load that sends the first of the stored to-dos ahead of the rest: the page shows them inert,
// and nothing is saved or lost before the whole snapshot is adopted.
const first = [todoRecord({ title: '第一条', sortOrder: 0 }), todoRecord({ title: '第二条', sortOrder: 1 })];
const rest = [todoRecord({ title: '第三条', sortOrder: 2 }), todoRecord({ title: '第四条', sortOrder: 3 })];
const allIds = [...first, ...rest].map((todo) => todo.id);
/** A reminder of a to-do that comes with the rest: repairing the first part alone would drop it. */
const reminder = reminderRecord({ todoId: rest[1]!.id });

/**
 * A shell whose load answers the first two to-dos and whose rest waits for the test. Saves are
 * recorded as they were sent.
 */
function stagedShell(revision: string | null = null) {
  let answerRest: (value: unknown) => void = () => {};
  let failRest: (error: string) => void = () => {};
  const saves: Array<{ command: string; snapshot?: AppSnapshot; changes?: SnapshotChanges }> = [];
  const record = (command: string) => (args?: object) => {
    saves.push({ command, ...(JSON.parse(JSON.stringify(args)) as object) });
    return '8';
  };
  installFakeShell({
    load_snapshot: () => ({
      ...structuredClone(storedSnapshot({ todos: first, advancedReminders: [reminder] })),
      storedRevision: revision,
      todosToCome: rest.length,
    }),
    load_snapshot_rest: () =>
      new Promise((resolve, reject) => {
        answerRest = resolve;
        failRest = reject;
      }),
    save_snapshot: record('save_snapshot'),
    save_snapshot_changes: record('save_snapshot_changes'),
  });
  return {
    saves,
    answerRest: () => answerRest(structuredClone(rest)),
    failRest: (error: string) => failRest(error),
  };
}

/** Starts the load; resolves with the store once its first view is shown. */
async function storeShowingFirstView() {
  const store = useAppStore();
  let shown: () => void = () => {};
  const firstViewShown = new Promise<void>((resolve) => (shown = resolve));
  const loaded = store.initialize(async () => shown());
  await firstViewShown;
  return { store, loaded };
}

function titles(store: ReturnType<typeof useAppStore>): string[] {
  return store.snapshot.todos.map((todo) => todo.title);
}

beforeEach(() => {
  setActivePinia(createPinia());
  vi.useFakeTimers();
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
  localStorage.clear();
});

describe('save pipeline', () => {
  it('writes the repaired snapshot back once after the load', async () => {
    const { sends } = shellWithManualSaves();
    const store = await readyStore();
    expect(store.ready).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(sends).toHaveLength(1);
    sends[0]!.settle();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.hasUnsavedChanges()).toBe(false);
  });

  it('sends three edits within 420 ms once', async () => {
    const { sends } = shellWithManualSaves(storedSnapshot({ todos: [todoRecord()] }));
    const store = await readyStore();
    await settleNextSend(sends);

    editTitle(store, 'a');
    await vi.advanceTimersByTimeAsync(200);
    editTitle(store, 'b');
    await vi.advanceTimersByTimeAsync(200);
    editTitle(store, 'c');
    await vi.advanceTimersByTimeAsync(419);
    expect(sends).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(sends.map((s) => s.snapshot.todos[0]!.title)).toEqual(['c']);
  });

  it('sends an edit made during a send exactly once more, leaving the first payload as it was', async () => {
    const { sends } = shellWithManualSaves(storedSnapshot({ todos: [todoRecord({ title: 'before' })] }));
    const store = await readyStore();
    await vi.advanceTimersByTimeAsync(0);
    editTitle(store, 'during');
    await vi.advanceTimersByTimeAsync(420);
    expect(sends).toHaveLength(1);
    sends[0]!.settle();
    await vi.advanceTimersByTimeAsync(0);
    expect(sends).toHaveLength(2);
    expect(sends[0]!.snapshot.todos[0]!.title).toBe('before');
    expect(sends[1]!.snapshot.todos[0]!.title).toBe('during');
    sends[1]!.settle();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(sends).toHaveLength(2);
  });

  it('shows "saving" only once a send has taken 300 ms', async () => {
    const { sends } = shellWithManualSaves();
    const store = await readyStore();
    await vi.advanceTimersByTimeAsync(299);
    expect(store.saving).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.saving).toBe(true);
    sends[0]!.settle();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.saving).toBe(false);
  });

  it('retries after 500, 1,500, 5,000, 15,000, then every 30,000 ms, and starts over after a success', async () => {
    const { sends } = shellWithManualSaves(storedSnapshot({ todos: [todoRecord()] }));
    const store = await readyStore();
    const failNext = () => settleNextSend(sends, '数据库错误：disk I/O error');
    const waitsBeforeNextSend = async () => {
      let waited = 0;
      while (sends.length === 0) {
        await vi.advanceTimersByTimeAsync(100);
        waited += 100;
      }
      return waited;
    };

    await failNext();
    expect(store.lastError).toBe('数据库错误：disk I/O error');
    const waits: number[] = [];
    for (let i = 0; i < 6; i += 1) {
      waits.push(await waitsBeforeNextSend());
      await failNext();
    }
    expect(waits).toEqual([500, 1_500, 5_000, 15_000, 30_000, 30_000]);

    await waitsBeforeNextSend();
    sends.shift()!.settle();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.lastError).toBe('');
    editTitle(store, 'again');
    await vi.advanceTimersByTimeAsync(420);
    await failNext();
    expect(await waitsBeforeNextSend()).toBe(500);
  });

  it('lets saveNow join a running send, which then also sends the newest revision', async () => {
    const { sends } = shellWithManualSaves(storedSnapshot({ todos: [todoRecord()] }));
    const store = await readyStore();
    await vi.advanceTimersByTimeAsync(0);
    store.snapshot.todos[0]!.title = 'newest';
    let done = false;
    void store.saveNow().then(() => (done = true));
    sends[0]!.settle();
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(false);
    expect(sends[1]!.snapshot.todos[0]!.title).toBe('newest');
    sends[1]!.settle();
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(true);
  });

  it('flushes before exit and reports whether everything is stored', async () => {
    const { sends } = shellWithManualSaves(storedSnapshot({ todos: [todoRecord()] }));
    const store = await readyStore();
    await settleNextSend(sends);
    editTitle(store, 'exit');
    const flushed = store.flushBeforeExit();
    await vi.advanceTimersByTimeAsync(0);
    sends.shift()!.settle('失败');
    expect(await flushed).toBe(false);
  });
});

describe('edits a page ended with', () => {
  const marked = () => localStorage.getItem(unsavedEditsKey) !== null;

  it('are marked in local storage from the edit until storage holds them, a failed send included', async () => {
    const { sends } = shellWithManualSaves(storedSnapshot({ todos: [todoRecord()] }));
    const store = await readyStore();
    await settleNextSend(sends);
    expect(marked()).toBe(false);

    editTitle(store, 'a');
    expect(marked()).toBe(true);
    await vi.advanceTimersByTimeAsync(420);
    await settleNextSend(sends, '文件错误：磁盘已满');
    expect(marked()).toBe(true);
    await vi.advanceTimersByTimeAsync(500);
    await settleNextSend(sends);
    expect(marked()).toBe(false);
  });

  it('are told to the page that starts next, which stores and unmarks its own', async () => {
    localStorage.setItem(unsavedEditsKey, '1');
    const { sends } = shellWithManualSaves();
    const store = await readyStore();
    expect(store.editsInterrupted).toBe(true);
    await settleNextSend(sends);
    expect(marked()).toBe(false);

    setActivePinia(createPinia());
    shellWithManualSaves();
    expect((await readyStore()).editsInterrupted).toBe(false);
  });
});

describe('failed loads never send', () => {
  it.each([
    ['a time-out', () => new Promise(() => {}), '读取数据超时，请重新打开应用'],
    ['a command error', () => Promise.reject('数据库错误：locked'), '数据库错误：locked'],
    ['a null answer', () => null, '读取数据失败：数据格式无效'],
    ['an answer that is no object', () => 'oops', '读取数据失败：数据格式无效'],
    ['a snapshot normalisation cannot read', () => ({ categories: [null] }), undefined],
  ])('%s', async (_, answer, text) => {
    const shell = installFakeShell({ load_snapshot: answer, save_snapshot: () => null });
    const store = useAppStore();
    const initialized = store.initialize();
    await vi.advanceTimersByTimeAsync(5_000);
    await initialized;
    expect(store.ready).toBe(true);
    expect(store.lastError).not.toBe('');
    if (text) expect(store.lastError).toBe(text);

    store.scheduleSave();
    await store.saveNow();
    expect(await store.flushBeforeExit()).toBe(true);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(shell.calls.map((call) => call.command)).toEqual(['load_snapshot']);
  });
});

describe('a load answered after its time-out', () => {
  function lateLoad(loaded: AppSnapshot) {
    let answer: (snapshot: unknown) => void = () => {};
    const savedTitles: string[] = [];
    const shell = installFakeShell({
      load_snapshot: () => new Promise((resolve) => (answer = resolve)),
      save_snapshot: (args) => {
        savedTitles.push((args as { snapshot: AppSnapshot }).snapshot.todos[0]!.title);
        return '1';
      },
    });
    return { shell, savedTitles, answer: (snapshot: unknown = loaded) => answer(structuredClone(snapshot)) };
  }

  async function timedOutStore() {
    const store = useAppStore();
    const initialized = store.initialize();
    await vi.advanceTimersByTimeAsync(5_000);
    await initialized;
    expect(store.lastError).toBe('读取数据超时，请重新打开应用');
    return store;
  }

  it('is shown and stored, and edits are stored from then on', async () => {
    const stored = storedSnapshot({ todos: [todoRecord({ title: 'stored' })] });
    const { savedTitles, answer } = lateLoad(stored);
    const store = await timedOutStore();
    answer();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.lastError).toBe('');
    expect(store.snapshot.todos.map((todo) => todo.title)).toEqual(['stored']);

    editTitle(store, 'edited');
    await vi.advanceTimersByTimeAsync(420);
    expect(savedTitles).toEqual(['stored', 'edited']);
    expect(store.hasUnsavedChanges()).toBe(false);
  });

  it('is dropped once a restore has shown newer data, and when unreadable', async () => {
    const { savedTitles, answer } = lateLoad(storedSnapshot({ todos: [todoRecord({ title: 'stale' })] }));
    const store = await timedOutStore();
    answer('oops');
    await vi.advanceTimersByTimeAsync(0);
    expect(store.lastError).toBe('读取数据超时，请重新打开应用');

    store.replaceSnapshot(storedSnapshot({ todos: [todoRecord({ title: 'restored' })] }));
    answer();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.snapshot.todos.map((todo) => todo.title)).toEqual(['restored']);
    expect(savedTitles).toEqual(['restored']);
  });
});

describe('replacing the snapshot after a restore or import', () => {
  it('stores pending edits first, holds saves during the command and then stores what is shown', async () => {
    const { shell, sends } = shellWithManualSaves(storedSnapshot({ todos: [todoRecord({ title: 'old' })] }));
    const store = await readyStore();
    await settleNextSend(sends);

    editTitle(store, 'pending');
    let answerRestore: (snapshot: unknown) => void = () => {};
    const restored = storedSnapshot({ todos: [todoRecord({ title: 'restored' })] });
    const replaced = store.replaceSnapshotFrom(
      () => new Promise((resolve) => {
        answerRestore = resolve;
      }),
    );
    await vi.advanceTimersByTimeAsync(0);
    expect(sends.map((s) => s.snapshot.todos[0]!.title)).toEqual(['pending']);
    sends.shift()!.settle();
    await vi.advanceTimersByTimeAsync(0);

    // An edit while the command runs must not reach storage before the replacement.
    editTitle(store, 'stale');
    await vi.advanceTimersByTimeAsync(2_000);
    expect(sends).toHaveLength(0);

    answerRestore(restored);
    await replaced;
    await vi.advanceTimersByTimeAsync(0);
    expect(store.snapshot.todos[0]!.title).toBe('restored');
    expect(sends.map((s) => s.snapshot.todos[0]!.title)).toEqual(['restored']);
    expect(sends[0]!.snapshot).toEqual(JSON.parse(JSON.stringify(store.snapshot)));
    expect(shell.calls.filter((c) => c.command === 'save_snapshot')).toHaveLength(3);
  });

  it('keeps the snapshot and saves again after a failed command', async () => {
    const { sends } = shellWithManualSaves(storedSnapshot({ todos: [todoRecord({ title: 'kept' })] }));
    const store = await readyStore();
    await settleNextSend(sends);
    await expect(store.replaceSnapshotFrom(() => Promise.reject(new Error('文件错误：无法读取')))).rejects.toThrow('文件错误：无法读取');
    expect(store.snapshot.todos[0]!.title).toBe('kept');
    editTitle(store, 'after');
    await vi.advanceTimersByTimeAsync(420);
    expect(sends.map((s) => s.snapshot.todos[0]!.title)).toEqual(['after']);
  });

  it('ends a failed load: the replacement is shown and stored', async () => {
    const shell = installFakeShell({ load_snapshot: () => Promise.reject('坏了'), save_snapshot: () => null });
    const store = await readyStore();
    store.replaceSnapshot(storedSnapshot({ todos: [todoRecord({ title: 'imported' })] }));
    expect(store.lastError).toBe('');
    await vi.advanceTimersByTimeAsync(0);
    const saved = shell.calls.find((c) => c.command === 'save_snapshot')?.args as { snapshot: AppSnapshot };
    expect(saved.snapshot.todos[0]!.title).toBe('imported');
  });
});

describe('theme actions', () => {
  it('saves and broadcasts only a changed theme; a theme from the other window is saved, an echo is not', async () => {
    const { shell, sends } = shellWithManualSaves();
    const store = await readyStore();
    await settleNextSend(sends);

    store.setTheme('warm-order');
    store.setTheme('rose-mist');
    await vi.advanceTimersByTimeAsync(0);
    expect(sends).toHaveLength(1);
    expect(shell.emitted.map((e) => e.payload)).toEqual([{ themeId: 'rose-mist' }]);
    sends.shift()!.settle();
    await vi.advanceTimersByTimeAsync(0);

    store.applyExternalTheme('rose-mist');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(sends).toHaveLength(0);
    // The quick-add window has no store: the panel keeps what it chose.
    store.applyExternalTheme('matcha-calm');
    await vi.advanceTimersByTimeAsync(0);
    expect(sends).toHaveLength(1);
    expect(sends[0]!.snapshot.settings.themeId).toBe('matcha-calm');
    expect(store.settings.themeId).toBe('matcha-calm');
    expect(document.documentElement.dataset.theme).toBe('matcha-calm');
    expect(localStorage.getItem('pinlet-theme')).toBe('matcha-calm');
  });

  it('applies the stored theme and scope at start-up', async () => {
    shellWithManualSaves(storedSnapshot({ settings: { layoutPresetVersion: 1, themeId: 'honey-apricot', boardScope: 2 } as never }));
    const store = await readyStore();
    expect(document.documentElement.dataset.theme).toBe('honey-apricot');
    expect(store.boardScope).toBe('month');
  });
});

describe('a load in two parts', () => {
  it('shows the first to-dos inert and saves nothing, not even an edit, until the rest has come', async () => {
    const shell = stagedShell();
    const { store, loaded } = await storeShowingFirstView();
    expect(store.ready).toBe(true);
    expect(store.restLoading).toBe(true);
    expect(titles(store)).toEqual(['第一条', '第二条']);
    expect(store.periodHint).toBe('正在打开待办…');

    store.settings.isCollapsed = true; // as the dock does while the rest comes
    store.scheduleSave(0);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(shell.saves).toEqual([]);
    expect(await store.flushBeforeExit()).toBe(true); // a quit now ends at once, with nothing lost

    shell.answerRest();
    await loaded;
    expect(store.restLoading).toBe(false);
    expect(titles(store)).toEqual(['第一条', '第二条', '第三条', '第四条']);
    expect(store.snapshot.advancedReminders.map((r) => r.id)).toEqual([reminder.id]);
  });

  it.each([
    ['sent whole when the load named nothing', null],
    ['sent as changes that remove nothing when it named what it read', '7'],
  ])('writes back every record once the rest has come: %s', async (_case, revision) => {
    const shell = stagedShell(revision);
    const { store, loaded } = await storeShowingFirstView();
    store.settings.isCollapsed = true;
    shell.answerRest();
    await loaded;
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.saves).toHaveLength(1);
    const [save] = shell.saves;
    const sent = save!.snapshot ?? (save!.changes!.changed as AppSnapshot);
    if (revision === null) {
      expect(save!.command).toBe('save_snapshot');
      expect(sent.todos.map((todo) => todo.id)).toEqual(allIds);
      expect(sent.advancedReminders.map((r) => r.id)).toEqual([reminder.id]);
    } else {
      expect(save!.command).toBe('save_snapshot_changes');
      expect(save!.changes!.removed).toEqual({});
    }
    expect(sent.settings.isCollapsed).toBe(true); // what the panel changed meanwhile stands
  });

  it.each([
    ['fails', (shell: ReturnType<typeof stagedShell>) => shell.failRest('读取数据失败：其余待办已无法读取，请重新打开应用'),
      '读取数据失败：其余待办已无法读取，请重新打开应用'],
    ['does not come within the load time limit', () => vi.advanceTimersByTimeAsync(5_000), '读取数据超时，请重新打开应用'],
  ])('leaves the page as a failed load when the rest %s: the error shown, nothing stored shown or saved', async (
    _case, endRest, error) => {
    const shell = stagedShell('7');
    const { store, loaded } = await storeShowingFirstView();
    await endRest(shell);
    await loaded;
    expect(store.restLoading).toBe(false);
    expect(store.lastError).toBe(error);
    expect(titles(store)).toEqual([]);
    store.addTodo('之后的一条');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(shell.saves).toEqual([]);
  });
  it('shows and stores the whole snapshot when the rest comes after its time limit, as a late load', async () => {
    const shell = stagedShell();
    const { store, loaded } = await storeShowingFirstView();
    await vi.advanceTimersByTimeAsync(5_000);
    await loaded;
    expect(store.lastError).toBe('读取数据超时，请重新打开应用');

    shell.answerRest();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.lastError).toBe('');
    expect(titles(store)).toEqual(['第一条', '第二条', '第三条', '第四条']);
    expect(shell.saves.map((save) => save.snapshot?.todos.map((todo) => todo.id))).toEqual([allIds]);
  });
});
