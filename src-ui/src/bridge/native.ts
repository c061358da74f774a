// One function per native command the store and the root views use. Outside the shell (a plain
// browser, "browser preview") each falls back to local storage or to doing nothing, so the page
// can be developed and tested without the native side.
import { shellBridge, type ResizeDirection, type Unlisten } from '@/shell/bridge';
import type { StartupHealth } from '@/shell/records';
import type { AppSnapshot, SnapshotChanges } from '@/types/snapshot';
import { errorText, withTimeout } from './withTimeout';

export const previewSnapshotKey = 'pinlet-next-snapshot';
export const themeChangedEvent = 'pinlet-theme-changed';

const loadTimeoutMs = 5_000;
const loadTimeoutText = '读取数据超时，请重新打开应用';
const quickAddTimeoutMs = 3_000;
const quickAddTimeoutText = '快速添加窗口响应超时，请重试';

const healthyStartup: StartupHealth = {
  previousExitUnclean: false,
  databaseStatus: 'healthy',
  recoveredBackup: null,
  quarantinedDatabase: null,
  legacyImportFailure: null,
};

export function isNativeHost(): boolean {
  return shellBridge() !== undefined;
}

/** The calling window's label; "main" in browser preview. */
export function currentWindowLabel(): string {
  return shellBridge()?.label ?? 'main';
}

/**
 * Runs a command inside the shell. Rejections always carry the command's error text as an
 * Error message, whatever the shell rejected with.
 */
export async function invokeCommand<T = unknown>(command: string, args?: object): Promise<T> {
  const shell = shellBridge();
  if (!shell) throw new Error(`${command}: 仅在应用内可用`);
  try {
    return (await shell.invoke(command, args)) as T;
  } catch (error) {
    throw error instanceof Error ? error : new Error(errorText(error));
  }
}

/** A snapshot as storage handed it over, unchecked, and what it was read from. */
export interface LoadedSnapshot {
  snapshot: unknown;
  /** Names what storage held, as a save's answer does, for a first `saveSnapshotChanges`; null: unknown. */
  revision: string | null;
  /**
   * Set when `snapshot` holds only the first of the stored to-dos, in stored order: answers the
   * others (unchecked), once, or fails as a load does; an answer that comes after the time limit
   * goes to `late`.
   */
  restOfTodos: ((late: (rest: unknown) => void) => Promise<unknown>) | null;
}

/** The keys of the load's answer that name what it was read from and count the to-dos to come; not part of the snapshot. */
const storedRevisionKey = 'storedRevision';
const toComeKey = 'todosToCome';

/**
 * Past the time limit a load fails, but a large answer may still be on its way through the web
 * view: if it comes after all, it goes to `late`.
 */
function timedLoad<T>(answer: Promise<T>, late: (value: T) => void): Promise<T> {
  const timed = withTimeout(answer, loadTimeoutMs, loadTimeoutText);
  timed.catch(() => answer.then(late, () => {}));
  return timed;
}

function loadRest(late: (rest: unknown) => void): Promise<unknown> {
  return timedLoad(invokeCommand('load_snapshot_rest'), late);
}

function loadedSnapshotOf(answer: unknown): LoadedSnapshot | null {
  if (answer === null) return null;
  let revision: string | null = null;
  let restOfTodos: LoadedSnapshot['restOfTodos'] = null;
  if (typeof answer === 'object') {
    const fields = answer as Record<string, unknown>;
    const named = fields[storedRevisionKey];
    if (typeof named === 'string') revision = named;
    if (typeof fields[toComeKey] === 'number' && fields[toComeKey] > 0) restOfTodos = loadRest;
    delete fields[storedRevisionKey];
    delete fields[toComeKey];
  }
  return { snapshot: answer, revision, restOfTodos };
}

/**
 * The stored snapshot as the native side sends it; unchecked (the store repairs it). An answer
 * that comes after the time limit goes to `late`.
 */
export async function loadSnapshot(late: (loaded: LoadedSnapshot) => void = () => {}): Promise<LoadedSnapshot | null> {
  if (isNativeHost()) {
    return timedLoad(invokeCommand('load_snapshot').then(loadedSnapshotOf), (loaded) => loaded && late(loaded));
  }
  const text = localStorage.getItem(previewSnapshotKey);
  return text === null ? null : { snapshot: JSON.parse(text) as unknown, revision: null, restOfTodos: null };
}

export async function getStartupHealth(): Promise<StartupHealth> {
  if (isNativeHost()) return invokeCommand<StartupHealth>('get_startup_health');
  return { ...healthyStartup };
}

/**
 * Stores the whole snapshot. Inside the shell the answer names what storage then holds, for a
 * later `saveSnapshotChanges`; null when there is no such name.
 */
export async function saveSnapshot(snapshot: AppSnapshot): Promise<string | null> {
  if (isNativeHost()) {
    const revision = await invokeCommand('save_snapshot', { snapshot });
    return typeof revision === 'string' ? revision : null;
  }
  localStorage.setItem(previewSnapshotKey, JSON.stringify(snapshot));
  return null;
}

/** Stores the changes made since the save that answered `base`; answers as `saveSnapshot`. */
export async function saveSnapshotChanges(changes: SnapshotChanges, base: string): Promise<string | null> {
  const revision = await invokeCommand('save_snapshot_changes', { changes, base });
  return typeof revision === 'string' ? revision : null;
}

/** The file's bytes go across as they are; the shell carries them without a JSON tree. */
export async function importDatabase(bytes: Uint8Array): Promise<AppSnapshot> {
  return invokeCommand<AppSnapshot>('import_database', { bytes });
}

export async function setAutostart(enabled: boolean): Promise<void> {
  if (isNativeHost()) await invokeCommand('set_autostart', { enabled });
}

export async function showQuickAdd(): Promise<void> {
  if (isNativeHost()) {
    await withTimeout(invokeCommand('show_quick_add'), quickAddTimeoutMs, quickAddTimeoutText);
  }
}

/** True when the notification was handed to the system. */
export async function showSystemNotification(title: string, body: string): Promise<boolean> {
  if (!isNativeHost()) return false;
  let granted = (await invokeCommand('notification.permission_granted')) === true;
  if (!granted) granted = (await invokeCommand('notification.request_permission')) === 'granted';
  if (!granted) return false;
  await invokeCommand('notification.notify', { title, body });
  return true;
}

export async function setDesktopLayer(enabled: boolean): Promise<unknown> {
  if (!isNativeHost()) return false;
  return invokeCommand('set_desktop_layer', { enabled });
}

export async function hideMainWindow(): Promise<void> {
  if (!isNativeHost()) return;
  try {
    await invokeCommand('hide_main');
  } catch {
    await invokeCommand('window.hide');
  }
}

export async function startWindowDrag(): Promise<void> {
  if (isNativeHost()) await invokeCommand('window.start_dragging');
}

/** Only the panel resizes by its edges; the quick-add window has a fixed size. */
export async function startWindowResize(direction: ResizeDirection): Promise<void> {
  if (isNativeHost() && currentWindowLabel() === 'main') {
    await invokeCommand('window.start_resize_dragging', { direction });
  }
}

export async function broadcastThemeChange(themeId: string): Promise<void> {
  await shellBridge()?.emit(themeChangedEvent, { themeId });
}

export async function exitApp(): Promise<void> {
  if (isNativeHost()) await invokeCommand('exit_app');
}

/** Listens on the shell's event bus; outside the shell nothing arrives. */
export async function listenShellEvent(
  event: string,
  handler: (payload: unknown) => void,
): Promise<Unlisten> {
  const shell = shellBridge();
  return shell ? shell.listen(event, handler) : () => {};
}

export async function emitToWindow(label: string, event: string, payload?: unknown): Promise<void> {
  await shellBridge()?.emitTo(label, event, payload);
}
