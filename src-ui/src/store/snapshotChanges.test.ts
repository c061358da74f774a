import { types } from 'node:util';
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '@/testing/fakeShell';
import { storedSnapshot, tagRecord, templateRecord, todoRecord } from '@/testing/records';
import type { AppSnapshot, RecordListKey, SnapshotChanges, TodoRecord } from '@/types/snapshot';
import { useAppStore } from './app';
import { plainList, recordLists } from './snapshotChanges';

type Records = Map<string, string>;

/**
 * Storage as the native side keeps it: each list's records by id, as JSON text. A whole save
 * replaces everything; a save of changes applies onto the last answered revision only (the load
 * answers one too).
 */
function fakeStorage(loaded: AppSnapshot) {
  const lists = new Map<RecordListKey, Records>();
  let settings = '';
  let revision = 0;
  const wholeSaves: AppSnapshot[] = [];
  const changeSaves: SnapshotChanges[] = [];
  let refuseNextChanges = false;

  function storeWhole(snapshot: AppSnapshot): void {
    for (const list of recordLists) {
      lists.set(list, new Map((snapshot[list] as Array<{ id: string }>).map((r) => [r.id, JSON.stringify(r)])));
    }
    settings = JSON.stringify(snapshot.settings);
  }
  storeWhole(loaded);

  const shell = installFakeShell({
    load_snapshot: () => ({ ...structuredClone(loaded), storedRevision: String(revision) }),
    save_snapshot: (args) => {
      const { snapshot } = JSON.parse(JSON.stringify(args)) as { snapshot: AppSnapshot };
      wholeSaves.push(snapshot);
      storeWhole(snapshot);
      return String((revision += 1));
    },
    save_snapshot_changes: (args) => {
      const { changes, base } = JSON.parse(JSON.stringify(args)) as { changes: SnapshotChanges; base: string };
      if (refuseNextChanges || base !== String(revision)) {
        refuseNextChanges = false;
        throw '数据已在别处更改，需要完整保存';
      }
      changeSaves.push(changes);
      for (const list of recordLists) {
        const records = lists.get(list) as Records;
        for (const id of changes.removed[list] ?? []) records.delete(id);
        for (const record of changes.changed[list] ?? []) records.set(record.id, JSON.stringify(record));
      }
      settings = JSON.stringify(changes.changed.settings);
      return String((revision += 1));
    },
  });

  /** Whether storage holds exactly `snapshot`'s records and settings. */
  function holds(snapshot: AppSnapshot): void {
    for (const list of recordLists) {
      const wanted = new Map((snapshot[list] as Array<{ id: string }>).map((r) => [r.id, JSON.stringify(r)]));
      expect(lists.get(list), list).toEqual(wanted);
    }
    expect(settings).toBe(JSON.stringify(snapshot.settings));
  }

  return {
    shell,
    wholeSaves,
    changeSaves,
    holds,
    refuseNextChanges: () => (refuseNextChanges = true),
    otherWriter: () => (revision += 1),
  };
}

async function saved() {
  await vi.advanceTimersByTimeAsync(1_000);
}

function changedIds(changes: SnapshotChanges | undefined, list: RecordListKey): string[] {
  return (changes?.changed[list] ?? []).map((record) => record.id);
}

beforeEach(() => {
  setActivePinia(createPinia());
  vi.useFakeTimers();
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

describe('saves of changes', () => {
  const todos = () => [
    todoRecord({ id: 'a', title: '一', sortOrder: 0, tagIds: ['g'] }),
    todoRecord({ id: 'b', title: '二', sortOrder: 1 }),
    todoRecord({ id: 'c', title: '三', sortOrder: 2 }),
  ];

  async function started() {
    const storage = fakeStorage(storedSnapshot({ todos: todos(), tags: [tagRecord({ id: 'g', name: '工作' })] }));
    const store = useAppStore();
    await store.initialize();
    await saved();
    expect([storage.wholeSaves.length, storage.changeSaves.length]).toEqual([0, 1]);
    return { storage, store };
  }

  it('send only the records each edit touched, and storage ends equal to the page', async () => {
    const { storage, store } = await started();
    const edits: Array<[string, () => void, Partial<Record<RecordListKey, string[]>>, Partial<Record<RecordListKey, string[]>>]> = [
      ['rename', () => store.updateTodo(store.snapshot.todos[1]!, { title: '二改' }), { todos: ['b'] }, {}],
      ['a step', () => store.addTodoStep(store.snapshot.todos[2]!, '第一步'), { todos: ['c'] }, {}],
      ['the step removed', () => {
        const todo = store.snapshot.todos[2]!;
        store.deleteTodoStep(todo, todo.steps[0]!.id);
      }, { todos: ['c'] }, {}],
      ['complete', () => store.toggleTodo(store.snapshot.todos[0]!), { todos: ['a'] }, {}],
      ['remove for good', () => store.permanentlyDeleteTodo('b'), {}, { todos: ['b'] }],
      ['delete a tag', () => store.deleteTag('g'), { todos: ['a'] }, { tags: ['g'] }],
    ];
    for (const [name, edit, changed, removed] of edits) {
      const before = storage.changeSaves.length;
      edit();
      await saved();
      expect(storage.changeSaves.length, name).toBe(before + 1);
      const sent = storage.changeSaves.at(-1);
      for (const list of recordLists) {
        expect(changedIds(sent, list), `${name}: ${list}`).toEqual(changed[list] ?? []);
        expect(sent?.removed[list] ?? [], `${name}: ${list}`).toEqual(removed[list] ?? []);
      }
      storage.holds(JSON.parse(JSON.stringify(store.snapshot)) as AppSnapshot);
    }
    const added = store.addTodo('四');
    await saved();
    expect(changedIds(storage.changeSaves.at(-1), 'todos')).toEqual([added!.id]);
    storage.holds(JSON.parse(JSON.stringify(store.snapshot)) as AppSnapshot);
    expect(storage.wholeSaves).toHaveLength(0);
  });

  it('hand out the plain arrays behind the record lists for reading them whole', async () => {
    const { store } = await started();
    for (const list of recordLists) {
      expect(types.isProxy(plainList<unknown>(store.snapshot[list])), list).toBe(false);
    }
  });

  it('a record written after it left the list is never sent back, however many adds follow', async () => {
    const { storage, store } = await started();
    const gone = store.snapshot.todos[1]!;
    store.permanentlyDeleteTodo('b');
    await saved();
    for (const title of ['新一', '新二']) {
      gone.title = `${title}之后`;
      const added = store.addTodo(title);
      await saved();
      expect(changedIds(storage.changeSaves.at(-1), 'todos')).toEqual([added!.id]);
      storage.holds(JSON.parse(JSON.stringify(store.snapshot)) as AppSnapshot);
    }
  });

  it('an edit made while a save is on its way goes with the next one', async () => {
    const { storage, store } = await started();
    store.updateTodo(store.snapshot.todos[0]!, { title: '先' });
    await vi.advanceTimersByTimeAsync(420);
    store.updateTodo(store.snapshot.todos[2]!, { title: '后' });
    await saved();
    expect(storage.changeSaves.slice(1).map((changes) => changedIds(changes, 'todos'))).toEqual([['a'], ['c']]);
    storage.holds(JSON.parse(JSON.stringify(store.snapshot)) as AppSnapshot);
  });

  it('a refused save of changes is followed by the whole snapshot, and nothing is lost', async () => {
    const { storage, store } = await started();
    for (const refuse of [storage.refuseNextChanges, storage.otherWriter]) {
      refuse();
      store.updateTodo(store.snapshot.todos[0]!, { title: `改 ${storage.wholeSaves.length}` });
      await saved();
      expect(store.lastError).toBe('');
      storage.holds(JSON.parse(JSON.stringify(store.snapshot)) as AppSnapshot);
    }
    expect(storage.wholeSaves).toHaveLength(2);
    store.updateTodo(store.snapshot.todos[1]!, { title: '然后' });
    await saved();
    expect(changedIds(storage.changeSaves.at(-1), 'todos')).toEqual(['b']);
  });
});

describe('the save back after a load', () => {
  const shown = (store: ReturnType<typeof useAppStore>) => JSON.parse(JSON.stringify(store.snapshot)) as AppSnapshot;

  it('sends what the repairs changed and the ids they dropped, and storage ends equal to the page', async () => {
    const loaded = storedSnapshot();
    const categoryId = loaded.categories.find((board) => board.kind === 1)!.id;
    loaded.todos = [
      todoRecord({ id: 'kept', categoryId }),
      { ...todoRecord({ id: 'no-steps', categoryId }), steps: undefined } as unknown as TodoRecord,
      todoRecord({ id: 'lost-tag', categoryId, tagIds: ['gone'] }),
      todoRecord({ id: 'elsewhere', categoryId: 'old-board' }),
    ];
    loaded.tags = [tagRecord({ id: 'ok' }), tagRecord({ id: 'bad', color: 'red' })];
    loaded.templates = [templateRecord({ id: 'blank', name: ' ' }), templateRecord({ id: 'good' })];
    const storage = fakeStorage(loaded);
    const store = useAppStore();
    await store.initialize();
    await saved();
    expect(storage.wholeSaves).toHaveLength(0);
    const sent = storage.changeSaves[0];
    expect(changedIds(sent, 'todos')).toEqual(['no-steps', 'lost-tag', 'elsewhere']);
    expect(changedIds(sent, 'tags')).toEqual(['bad']);
    expect(changedIds(sent, 'templates')).toEqual(['good']);
    expect(sent?.removed).toEqual({ templates: ['blank'] });
    storage.holds(shown(store));
  });

  it('a load whose base is gone by the save back is stored whole', async () => {
    const storage = fakeStorage(storedSnapshot({ todos: [todoRecord({ id: 'a' })] }));
    const store = useAppStore();
    await store.initialize();
    storage.otherWriter();
    await saved();
    expect([storage.wholeSaves.length, store.lastError]).toEqual([1, '']);
    storage.holds(shown(store));
  });
});
