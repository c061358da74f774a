// Which records of the snapshot changed since the last save, so that a save can send those
// alone. Every record list, every record and every object or array inside a record is wrapped
// once in a proxy that notes writes. It has no read trap, yet the web view's engine reads the
// entries of a proxied array many times slower than a plain one's: code that walks a whole list
// reads it through `plainList`. The store and Vue's own proxies write through these, so no edit
// can be missed, whichever action makes it.
import { toRaw } from 'vue';
import type { AppSnapshot, RecordListKey, SnapshotChanges } from '@/types/snapshot';

type RecordList = RecordListKey;

export const recordLists: readonly RecordList[] = [
  'todos',
  'notes',
  'categories',
  'tags',
  'templates',
  'quickAddPresets',
  'savedFilters',
  'advancedReminders',
];

interface StoredRecord {
  id: string;
}

/** One save's view of the changes, settled by `stored` or `failed` once its answer came. */
export interface PendingChanges {
  /** Null: the whole snapshot must be sent. */
  changes: SnapshotChanges | null;
  /** The ids of the lists read whole, as they are once this save is stored. */
  ids: Map<RecordList, Set<string>>;
  /** The records this save covers, by list. */
  written: Map<RecordList, Set<StoredRecord>>;
}

interface ListState {
  /** Records written to since the last save. */
  dirty: Set<StoredRecord>;
  /** Only appends since the last save, so no id can be gone. */
  appendOnly: boolean;
  /** Records appended since the last save: still in the list. */
  appended: Set<StoredRecord>;
  /**
   * The records in the list, kept through appends, for telling whether a written record is still
   * in it without walking the list at every save; null: to be read from the list when needed.
   */
  members: Set<StoredRecord> | null;
}

/** Each proxy's target: whether a value is one of ours, and what it wraps. */
const targetOf = new WeakMap<object, object>();

function isObject(value: unknown): value is object {
  return typeof value === 'object' && value !== null;
}

/** Told of every write: the list, and the record written to (null: the list itself). */
export type WriteListener = (list: RecordList, record: StoredRecord | null) => void;

export function createChangeTracker(written: WriteListener = () => {}) {
  const lists = new Map<RecordList, ListState>(
    recordLists.map((list) => [list, { dirty: new Set(), appendOnly: true, appended: new Set(), members: null }]),
  );
  /** The ids each list held at the last stored save; null until one is stored. */
  let storedIds: Map<RecordList, Set<string>> | null = null;

  function stateOf(list: RecordList): ListState {
    return lists.get(list) as ListState;
  }

  /**
   * The traps of a record's proxy and of every proxy below it, one per record: a list of tens of
   * thousands of records keeps no closures per record, only this and the proxies.
   */
  class RecordWatch implements ProxyHandler<object> {
    /** The record's proxy, once made. */
    record: StoredRecord | null = null;

    constructor(
      readonly list: RecordList,
      readonly state: ListState,
    ) {}

    noteWrite(): void {
      const record = this.record as StoredRecord;
      this.state.dirty.add(record);
      written(this.list, record);
    }

    set(object: object, key: PropertyKey, value: unknown): boolean {
      (object as Record<PropertyKey, unknown>)[key] = isObject(value) ? watched(unwrap(value), this) : value;
      this.noteWrite();
      return true;
    }

    deleteProperty(object: object, key: PropertyKey): boolean {
      this.noteWrite();
      return Reflect.deleteProperty(object, key);
    }

    defineProperty(object: object, key: PropertyKey, descriptor: PropertyDescriptor): boolean {
      this.noteWrite();
      return Reflect.defineProperty(object, key, descriptor);
    }
  }

  /** A proxy that notes any write to `target` or below it through `watch`. */
  function watched<T extends object>(target: T, watch: RecordWatch): T {
    for (const key of Object.keys(target)) {
      const value = (target as Record<string, unknown>)[key];
      if (isObject(value)) (target as Record<string, unknown>)[key] = watched(unwrap(value), watch);
    }
    const proxy = new Proxy(target, watch as ProxyHandler<T>);
    targetOf.set(proxy, target);
    return proxy;
  }

  function unwrap<T extends object>(value: T): T {
    return (targetOf.get(value) as T | undefined) ?? value;
  }

  function watchedRecord(record: StoredRecord, list: RecordList, state: ListState): StoredRecord {
    if (targetOf.has(record)) return record;
    const watch = new RecordWatch(list, state);
    watch.record = watched(record, watch);
    return watch.record;
  }

  /** The list itself: a record put into it is new or moved; anything but an append may drop one. */
  function watchedList(records: StoredRecord[], list: RecordList, state: ListState): StoredRecord[] {
    for (let i = 0; i < records.length; i += 1) records[i] = watchedRecord(records[i] as StoredRecord, list, state);
    const proxy = new Proxy(records, {
      set(array, key, value) {
        const index = typeof key === 'string' ? Number(key) : NaN;
        if (key === 'length') {
          if ((value as number) < array.length) notAppendOnly(state);
        } else if (Number.isInteger(index) && isObject(value)) {
          // A record seen before may be moving, or coming back: the list is read whole then.
          const known = targetOf.has(value);
          const record = watchedRecord(value as StoredRecord, list, state);
          if (!known) state.dirty.add(record);
          if ((known || index < array.length) && array[index] !== record) notAppendOnly(state);
          else {
            state.appended.add(record);
            state.members?.add(record);
          }
          value = record;
        } else {
          notAppendOnly(state);
        }
        (array as unknown as Record<PropertyKey, unknown>)[key] = value;
        written(list, null);
        return true;
      },
      deleteProperty(array, key) {
        notAppendOnly(state);
        written(list, null);
        return Reflect.deleteProperty(array, key);
      },
    });
    targetOf.set(proxy, records);
    return proxy;
  }

  /**
   * Wraps a snapshot just adopted, in place, and forgets what was stored: its first save sends
   * it whole. A list replaced later counts as changed in every record.
   */
  function track(snapshot: AppSnapshot): AppSnapshot {
    const lookup = snapshot as unknown as Record<RecordList, StoredRecord[]>;
    for (const list of recordLists) {
      const state = stateOf(list);
      state.dirty = new Set();
      state.appendOnly = true;
      state.members = null;
      lookup[list] = watchedList(unwrap(lookup[list] ?? []), list, state);
    }
    storedIds = null;
    return new Proxy(snapshot, {
      set(object, key, value) {
        const list = key as RecordList;
        const state = lists.get(list);
        if (state && Array.isArray(value)) {
          value = watchedList(unwrap(value as StoredRecord[]), list, state);
          for (const record of value as StoredRecord[]) state.dirty.add(record);
          notAppendOnly(state);
        }
        (object as unknown as Record<PropertyKey, unknown>)[key] = value;
        if (state) written(list, null);
        return true;
      },
    });
  }

  /**
   * Takes `ids` as what storage holds for the snapshot just tracked (its records as read, before
   * the `repaired` ones were mended or made): the first save then sends those and the ids gone,
   * not the whole snapshot. Each list is read whole once, since a repair may have dropped records.
   */
  function resumeFrom(snapshot: AppSnapshot, ids: Map<RecordList, Set<string>>, repaired: ReadonlySet<object>): void {
    const lookup = snapshot as unknown as Record<RecordList, StoredRecord[]>;
    storedIds = ids;
    for (const list of recordLists) {
      const state = stateOf(list);
      notAppendOnly(state);
      if (repaired.size === 0) continue;
      for (const record of unwrap(lookup[list])) if (repaired.has(unwrap(record))) state.dirty.add(record);
    }
  }

  /** The ids of `records` (null when one repeats), and the records whose ids `before` lacks. */
  function idsOf(records: readonly StoredRecord[], before: Set<string> | undefined) {
    const ids = new Set<string>();
    const fresh = new Set<StoredRecord>();
    for (const record of records) {
      ids.add(record.id);
      if (before && !before.has(record.id)) fresh.add(record);
    }
    return { ids: ids.size === records.length ? ids : null, fresh };
  }

  /**
   * Takes the changes since the last stored save, as they stand now; edits from here on count
   * for the next save. The whole snapshot is asked for until a save is stored, and whenever a
   * list holds an id twice (the native side refuses that as it refuses a whole save).
   */
  function take(snapshot: AppSnapshot): PendingChanges {
    const lookup = snapshot as unknown as Record<RecordList, StoredRecord[]>;
    const ids = new Map<RecordList, Set<string>>();
    const written = new Map<RecordList, Set<StoredRecord>>();
    const changed: SnapshotChanges['changed'] = { schemaVersion: snapshot.schemaVersion, settings: snapshot.settings };
    const removed: SnapshotChanges['removed'] = {};
    let whole = storedIds === null;
    for (const list of recordLists) {
      const state = stateOf(list);
      const records = unwrap(lookup[list]);
      const dirty = state.dirty;
      const before = storedIds?.get(list);
      const appended = state.appended;
      written.set(list, dirty);
      state.dirty = new Set();
      state.appended = new Set();
      // Only a list that may have lost a record is read whole.
      const readWhole = whole || !before || !state.appendOnly;
      state.appendOnly = true;
      const read = readWhole ? idsOf(records, before) : null;
      const now = read?.ids;
      if (now) ids.set(list, now);
      if (whole || !before || (read && !now)) {
        whole = true;
        continue;
      }
      if (now) {
        const gone = [...before].filter((id) => !now.has(id));
        if (gone.length > 0) removed[list] = gone;
        for (const record of read.fresh) dirty.add(record);
      }
      if (dirty.size > 0) {
        const current = read ? inListOrder(records, dirty) : inList(state, records, dirty, appended);
        if (current.length > 0) changed[list] = current;
      }
    }
    return { changes: whole ? null : { changed, removed }, ids, written };
  }

  /** The pending save is stored: its ids are what storage now holds. */
  function stored(pending: PendingChanges): void {
    if (!pending.changes || !storedIds) {
      storedIds = pending.ids;
      return;
    }
    for (const list of recordLists) {
      const now = pending.ids.get(list);
      if (now) {
        storedIds.set(list, now);
        continue;
      }
      const ids = storedIds.get(list) as Set<string>;
      for (const record of pending.written.get(list) ?? []) ids.add(record.id);
    }
  }

  /** The pending save failed: its records count again, and the next save sends everything. */
  function failed(pending: PendingChanges): void {
    for (const [list, records] of pending.written) {
      const state = stateOf(list);
      for (const record of records) state.dirty.add(record);
    }
    storedIds = null;
  }

  return { track, resumeFrom, take, stored, failed };
}

/**
 * The ids of each record list of a snapshot as storage handed it over, before any repair; null
 * when a list or a record is not what storage writes, so that nothing can be told from them.
 */
export function storedIdsOf(snapshot: unknown): Map<RecordList, Set<string>> | null {
  if (!isObject(snapshot)) return null;
  const ids = new Map<RecordList, Set<string>>();
  for (const list of recordLists) {
    const records = (snapshot as Record<string, unknown>)[list] ?? [];
    if (!Array.isArray(records)) return null;
    const listIds = new Set<string>();
    for (const record of records as unknown[]) {
      const id = isObject(record) ? (record as Partial<StoredRecord>).id : undefined;
      if (typeof id !== 'string') return null;
      listIds.add(id);
    }
    ids.set(list, listIds);
  }
  return ids;
}

function notAppendOnly(state: ListState): void {
  state.appendOnly = false;
  state.members = null;
}

/** The records of `some` that are still in `records`, in the list's order. */
function inListOrder(records: readonly StoredRecord[], some: Set<StoredRecord>): StoredRecord[] {
  return records.filter((record) => some.has(record));
}

/** The records of `some` that are still in the list, after appends alone (the `appended` ones). */
function inList(
  state: ListState,
  records: readonly StoredRecord[],
  some: Set<StoredRecord>,
  appended: Set<StoredRecord>,
): StoredRecord[] {
  return [...some].filter((record) => appended.has(record) || (state.members ??= new Set(records)).has(record));
}

/** The plain array behind a record list of the snapshot (reactive or not), for reading it whole. */
export function plainList<T>(list: readonly T[]): readonly T[] {
  const raw = toRaw(list);
  return (targetOf.get(raw) as readonly T[] | undefined) ?? raw;
}

export type ChangeTracker = ReturnType<typeof createChangeTracker>;
