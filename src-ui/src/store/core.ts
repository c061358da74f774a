// The store's shared core: state, the snapshot lifecycle, the save pipeline and the theme.
import { computed, customRef, reactive, ref, toRaw } from 'vue';
import type { AppSettings, AppSnapshot, TodoRecord } from '@/types/snapshot';
import {
  broadcastThemeChange, isNativeHost, loadSnapshot, saveSnapshot, saveSnapshotChanges, type LoadedSnapshot,
} from '@/bridge/native';
import { errorText } from '@/bridge/withTimeout';
import { applyTheme, normalizeThemeId } from '@/theme/themes';
import { todayKey } from '@/utils/date';
import { createDefaultSnapshot } from './defaults';
import { invalidSnapshotText, normalizeLoadedSnapshot } from './normalize';
import { createOverlayActions, createOverlayState } from './overlays';
import { createSavePipeline, defaultSaveDelayMs } from './savePipeline';
import { createReminderIndex } from './reminderIndex';
import { createChangeTracker, plainList, storedIdsOf, type ChangeTracker } from './snapshotChanges';
import { createTodoEntryList } from './todoEntries';
import { markUnsavedEdits, previousEditsUnsaved } from './unsavedMark';

export type BoardScope = 'today' | 'week' | 'month';
export type ListFilter = 'open' | 'undated';

export interface UndoNotice {
  title: string;
  detail: string;
}

function boardScopeOf(value: unknown): BoardScope {
  const scope = Number(value ?? 0);
  return scope === 1 ? 'week' : scope === 2 ? 'month' : 'today';
}

/**
 * The snapshot as a ref whose every value the tracker wraps first, however it is set: what a
 * save sends and which to-do entries are current both follow from the tracker's notes.
 */
function trackedSnapshot(changes: ChangeTracker) {
  let value = reactive(changes.track(createDefaultSnapshot()));
  return customRef<AppSnapshot>((track, trigger) => ({
    get() {
      track();
      return value;
    },
    set(next) {
      value = reactive(changes.track(toRaw(next)));
      trigger();
    },
  }));
}

function createState(changes: ChangeTracker) {
  return {
    snapshot: trackedSnapshot(changes),
    ready: ref(false),
    /**
     * The panel shows the first of the stored to-dos while the rest is on its way: until then it
     * is inert, and nothing is saved, so no edit can act on data not yet there or be lost to it.
     */
    restLoading: ref(false),
    saving: ref(false),
    lastError: ref(''),
    /** The page before this one ended with edits that never reached storage. */
    editsInterrupted: ref(false),
    boardScope: ref<BoardScope>('today'),
    /** The day key of today, which every view of today reads; it follows the clock (`refreshToday`). */
    today: ref(todayKey()),
    selectedDate: ref(todayKey()),
    periodAnchor: ref(todayKey()),
    listFilter: ref<ListFilter>('open'),
    completedExpanded: ref(false),
    focusedTodoId: ref<string | null>(null),
    keyboardTodoId: ref<string | null>(null),
    celebrationVisible: ref(false),
    completionToastTodoId: ref<string | null>(null),
    undoNotice: ref<UndoNotice | null>(null),
    weekReportOpen: ref(false),
    ...createOverlayState(),
  };
}

export function createStoreCore() {
  /** Bumps with every write to a to-do or to the list of to-dos. */
  const todosRevision = ref(0);
  const todoEntryList = createTodoEntryList();
  const reminderIndex = createReminderIndex(() => {
    const current = state.snapshot.value;
    return { todos: plainList(current.todos), advancedReminders: plainList(current.advancedReminders) };
  });
  const changes = createChangeTracker((list, record) => {
    if (list === 'advancedReminders') reminderIndex.noteAdvanced();
    if (list !== 'todos') return;
    if (record) {
      todoEntryList.noteWrite(record as TodoRecord);
      reminderIndex.noteTodo(record as TodoRecord);
    } else {
      todoEntryList.noteListChange();
      reminderIndex.noteTodoList();
    }
    todosRevision.value += 1;
  });
  const state = createState(changes);
  const { snapshot, ready, saving, lastError } = state;

  /** What storage holds after our last save, as the native side named it; null: unknown. */
  let storedRevision: string | null = null;

  /**
   * Sends what changed since the last stored save, or the whole snapshot when storage may hold
   * anything else. A refused change save is followed at once by the whole save, whose answer
   * (stored, or the error shown) stands.
   */
  async function send(current: AppSnapshot): Promise<void> {
    const pending = changes.take(current);
    const base = storedRevision;
    storedRevision = null;
    try {
      if (pending.changes && base !== null) {
        storedRevision = await saveSnapshotChanges(pending.changes, base).catch(() => saveSnapshot(current));
      } else {
        storedRevision = await saveSnapshot(current);
      }
      changes.stored(pending);
    } catch (error) {
      changes.failed(pending);
      throw error;
    }
  }

  const pipeline = createSavePipeline({
    snapshot: () => toRaw(snapshot.value),
    send,
    setSaving: (value) => {
      saving.value = value;
    },
    setError: (text) => {
      lastError.value = text;
    },
    setUnsaved: markUnsavedEdits,
  });

  /** The snapshot's own settings object: writing through it changes the snapshot. */
  const settings = computed<AppSettings>(() => snapshot.value.settings);
  const effectiveThemeId = computed(() => normalizeThemeId(settings.value.themeId));

  /** Whether a snapshot from storage is shown (none after a failed load, until a restore or import). */
  let adopted = false;

  function show(next: AppSnapshot): void {
    snapshot.value = next;
    applyTheme(effectiveThemeId.value);
    state.boardScope.value = boardScopeOf(settings.value.boardScope);
  }

  function adopt(next: AppSnapshot): void {
    adopted = true;
    show(next);
    pipeline.markLoaded();
  }

  /**
   * Shows a snapshot as the load read it. When the load named what it read, the save back sends
   * only what the repairs changed, onto that.
   */
  function adoptStored(loaded: LoadedSnapshot): void {
    const ids = loaded.revision === null ? null : storedIdsOf(loaded.snapshot);
    const repaired = new Set<object>();
    adopt(normalizeLoadedSnapshot(loaded.snapshot, repaired));
    if (!ids) return;
    changes.resumeFrom(toRaw(snapshot.value), ids, repaired);
    storedRevision = loaded.revision;
  }

  /**
   * The load's first part with the rest of its to-dos after the first ones: the stored snapshot
   * whole, as one answer would have held it.
   */
  function joined(first: LoadedSnapshot, rest: unknown): LoadedSnapshot {
    const fields = first.snapshot as Partial<Record<string, unknown>>;
    if (!Array.isArray(rest) || !Array.isArray(fields.todos)) throw new Error(invalidSnapshotText);
    return { snapshot: { ...fields, todos: fields.todos.concat(rest) }, revision: first.revision, restOfTodos: null };
  }

  /** The load's answer whole, its rest read first when it has one; a rest that comes late is adopted late. */
  async function wholeOf(loaded: LoadedSnapshot): Promise<LoadedSnapshot> {
    if (!loaded.restOfTodos) return loaded;
    const rest = await loaded.restOfTodos((late) => adoptLate(() => joined(loaded, late)));
    return joined(loaded, rest);
  }

  /**
   * Adopts the load once the rest of its to-dos has come. The settings the panel changed meanwhile
   * (its dock) stand. A failed or late rest leaves the page as a failed load does: the error
   * shown, no stored data on the screen, nothing saved, and a late rest adopted when it comes.
   */
  async function adoptRest(first: LoadedSnapshot): Promise<void> {
    try {
      const whole = await wholeOf(first);
      (whole.snapshot as Record<string, unknown>).settings = toRaw(settings.value);
      adoptStored(whole);
      pipeline.scheduleSave(0);
    } catch (error) {
      show(createDefaultSnapshot());
      lastError.value = errorText(error);
    } finally {
      state.restLoading.value = false;
    }
  }

  /**
   * Loads the stored snapshot. `showFirstView` runs once the page can show it, failed or not; a
   * load that sends the first of the to-dos ahead shows those meanwhile (a copy, repaired on its
   * own: the whole is repaired once it has come), reads the rest once `showFirstView` has ended,
   * and ends when the rest is adopted.
   */
  async function initialize(showFirstView: (restToCome: boolean) => Promise<void> = async () => {}): Promise<void> {
    state.editsInterrupted.value = previousEditsUnsaved();
    let partial: LoadedSnapshot | null = null;
    try {
      const loaded = await loadSnapshot(adoptLateLoad);
      // Inside the shell an empty answer is a failed load: saving the defaults over it
      // would wipe the stored data.
      if (loaded === null && !isNativeHost()) adopt(snapshot.value);
      else if (loaded === null) throw new Error(invalidSnapshotText);
      else if (loaded.restOfTodos) {
        show(normalizeLoadedSnapshot(structuredClone(loaded.snapshot)));
        state.restLoading.value = true;
        partial = loaded;
      } else adoptStored(loaded);
      if (!partial) pipeline.scheduleSave(0);
    } catch (error) {
      lastError.value = errorText(error);
    }
    ready.value = true;
    await showFirstView(partial !== null);
    if (partial) await adoptRest(partial);
  }

  const replacedListeners: (() => void)[] = [];

  /** Runs `listener` whenever the data is replaced whole, as an undo on offer must then end. */
  function onSnapshotReplaced(listener: () => void): void {
    replacedListeners.push(listener);
  }

  /**
   * Shows a snapshot the native side has just stored (restore, import). Normalising may change
   * it, so it counts as a new revision and is written back: storage ends equal to the screen.
   */
  function replaceSnapshot(next: unknown): void {
    adopt(normalizeLoadedSnapshot(next));
    for (const listener of replacedListeners) listener();
    state.selectedDate.value = todayKey();
    state.periodAnchor.value = todayKey();
    state.listFilter.value = 'open';
    lastError.value = '';
    pipeline.scheduleSave(0);
  }

  /**
   * The stored snapshot, whole, arriving after its load (or the load's rest) had timed out: shown
   * and saved as after a restore, unless a restore or import has shown newer data meanwhile.
   * Until then no edit was stored.
   */
  function adoptLate(whole: () => LoadedSnapshot): void {
    if (adopted) return;
    try {
      replaceSnapshot(whole().snapshot);
    } catch {
      // Unreadable: the load's error stays shown.
    }
  }

  function adoptLateLoad(loaded: LoadedSnapshot): void {
    wholeOf(loaded).then(
      (whole) => adoptLate(() => whole),
      () => {
        // Its rest failed: the load's error stays shown.
      },
    );
  }

  /**
   * Runs a command that replaces the stored data and adopts its answer. Pending edits are stored
   * first and no save may start while the command runs, so a stale save cannot overwrite it.
   */
  async function replaceSnapshotFrom(command: () => Promise<unknown>): Promise<void> {
    await pipeline.flush();
    const release = pipeline.holdSends();
    try {
      replaceSnapshot(await command());
    } finally {
      release();
    }
  }

  /**
   * The to-do with the id, the trashed ones too, as the reactive view (the views follow what an
   * action changes through it); the first one, as `Array.find` gives it. Looked for among the
   * to-do entries, plain values the views keep current: a walk through the reactive list costs
   * tens of milliseconds with tens of thousands of to-dos in the web view's engine. A view that
   * must follow the list as well reads `todosRevision`.
   */
  function todoById(id: string): TodoRecord | undefined {
    return todoEntryList.entriesOf(plainList(snapshot.value.todos)).find((entry) => entry.id === id)?.todo;
  }

  /**
   * Bumps with every edit (each edit asks for a save), so that a watcher over many records can
   * learn of a change without tracking every field of every record.
   */
  const editRevision = ref(0);

  function scheduleSave(delay: number = defaultSaveDelayMs): void {
    editRevision.value += 1;
    pipeline.scheduleSave(delay);
  }

  function setTheme(themeId: unknown): boolean {
    const id = applyTheme(themeId);
    if (id !== settings.value.themeId) {
      settings.value.themeId = id;
      scheduleSave(0);
      broadcastThemeChange(id).catch(() => {});
    }
    return true;
  }

  /**
   * A theme chosen in the other window: shown, remembered and saved, since the quick-add window
   * can choose one too and has no store of its own to keep it. An echo of our own choice saves nothing.
   */
  function applyExternalTheme(themeId: unknown): boolean {
    const id = applyTheme(themeId);
    if (id !== settings.value.themeId) {
      settings.value.themeId = id;
      scheduleSave(0);
    }
    return true;
  }

  /**
   * Takes up the day the clock now shows (after midnight, a resume, a set clock): the views of
   * today follow, and so do the day and the period shown while they were the day that ended.
   */
  function refreshToday(): void {
    const ended = state.today.value;
    const current = todayKey();
    if (current === ended) return;
    state.today.value = current;
    if (state.selectedDate.value === ended) state.selectedDate.value = current;
    if (state.periodAnchor.value === ended) state.periodAnchor.value = current;
  }

  function refreshThemeAccess(): string {
    const id = applyTheme(effectiveThemeId.value);
    broadcastThemeChange(id).catch(() => {});
    return id;
  }

  return {
    ...state,
    ...createOverlayActions(state),
    settings,
    effectiveThemeId,
    initialize,
    replaceSnapshot,
    replaceSnapshotFrom,
    onSnapshotReplaced,
    editRevision,
    todosRevision,
    /** The entries of the given (current) list of to-dos, in stored order (see `createTodoEntryList`). */
    todoEntriesOf: todoEntryList.entriesOf,
    todoEntriesInListOrderOf: todoEntryList.entriesInListOrderOf,
    todoById,
    /** The to-dos a reminder can concern, in stored order (see `createReminderIndex`). */
    todosWithReminders: reminderIndex.todosWithReminders,
    scheduleSave,
    saveNow: pipeline.saveNow,
    /** Keeps saves from starting until the returned release is called. */
    holdSaves: pipeline.holdSends,
    flushBeforeExit: pipeline.flush,
    hasUnsavedChanges: pipeline.hasUnsavedChanges,
    setTheme,
    applyExternalTheme,
    refreshThemeAccess,
    refreshToday,
  };
}

export type StoreCore = ReturnType<typeof createStoreCore>;
