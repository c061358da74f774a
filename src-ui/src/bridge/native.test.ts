import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '@/testing/fakeShell';
import {
  broadcastThemeChange, getStartupHealth, hideMainWindow, importDatabase, isNativeHost, loadSnapshot,
  previewSnapshotKey, saveSnapshot, setDesktopLayer, showQuickAdd, showSystemNotification, startWindowResize,
} from './native';
import { createDefaultSnapshot } from '@/store/defaults';

afterEach(() => {
  removeFakeShell();
  localStorage.clear();
  vi.useRealTimers();
});

describe('bridge in browser preview', () => {
  it('keeps the snapshot in local storage', async () => {
    expect(isNativeHost()).toBe(false);
    expect(await loadSnapshot()).toBeNull();
    const snapshot = createDefaultSnapshot();
    await saveSnapshot(snapshot);
    expect(await loadSnapshot()).toEqual({ snapshot, revision: null, restOfTodos: null });
    localStorage.setItem(previewSnapshotKey, '{broken');
    await expect(loadSnapshot()).rejects.toThrow(SyntaxError);
  });

  it('answers the fixed healthy start and does nothing for window commands', async () => {
    expect(await getStartupHealth()).toEqual({
      previousExitUnclean: false, databaseStatus: 'healthy', recoveredBackup: null, quarantinedDatabase: null,
      legacyImportFailure: null,
    });
    expect(await setDesktopLayer(true)).toBe(false);
    expect(await showSystemNotification('t', 'b')).toBe(false);
    await expect(hideMainWindow()).resolves.toBeUndefined();
  });
});

describe('bridge inside the shell', () => {
  beforeEach(() => vi.useFakeTimers());

  it('takes the name of what a load read out of its snapshot', async () => {
    const snapshot = createDefaultSnapshot();
    installFakeShell({ load_snapshot: () => ({ ...structuredClone(snapshot), storedRevision: '7' }) });
    expect(await loadSnapshot()).toEqual({ snapshot, revision: '7', restOfTodos: null });
    installFakeShell({ load_snapshot: () => structuredClone(snapshot) });
    expect(await loadSnapshot()).toEqual({ snapshot, revision: null, restOfTodos: null });
  });

  it('times out a load after 5 s with its own text', async () => {
    installFakeShell({ load_snapshot: () => new Promise(() => {}) });
    const outcome = loadSnapshot().catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(await outcome).toBe('读取数据超时，请重新打开应用');
  });

  it('times out opening the quick-add window after 3 s', async () => {
    installFakeShell({ show_quick_add: () => new Promise(() => {}) });
    const outcome = showQuickAdd().catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(await outcome).toBe('快速添加窗口响应超时，请重试');
  });

  it('passes command errors through as their text', async () => {
    installFakeShell({
      save_snapshot: () => {
        throw '数据库错误：disk I/O error';
      },
    });
    await expect(saveSnapshot(createDefaultSnapshot())).rejects.toThrow('数据库错误：disk I/O error');
  });

  it('sends the snapshot and the database bytes as they are', async () => {
    const shell = installFakeShell({ save_snapshot: () => null, import_database: () => createDefaultSnapshot() });
    const snapshot = createDefaultSnapshot();
    await saveSnapshot(snapshot);
    const bytes = new Uint8Array([83, 81, 76]);
    await importDatabase(bytes);
    expect(shell.calls[0]).toEqual({ command: 'save_snapshot', args: { snapshot } });
    expect((shell.calls[1]?.args as { bytes: unknown }).bytes).toBe(bytes);
  });

  it('hides the window itself when hide_main fails', async () => {
    const shell = installFakeShell({
      hide_main: () => {
        throw 'no';
      },
      'window.hide': () => null,
    });
    await hideMainWindow();
    expect(shell.calls.map((call) => call.command)).toEqual(['hide_main', 'window.hide']);
  });

  it('resizes only the main window', async () => {
    const quickAdd = installFakeShell({ 'window.start_resize_dragging': () => null }, 'quick-add');
    await startWindowResize('SouthWest');
    expect(quickAdd.calls).toEqual([]);
    const main = installFakeShell({ 'window.start_resize_dragging': () => null });
    await startWindowResize('SouthWest');
    expect(main.calls).toEqual([{ command: 'window.start_resize_dragging', args: { direction: 'SouthWest' } }]);
  });

  it.each([
    ['already granted', true, 'denied', true],
    ['granted on request', false, 'granted', true],
    ['refused', false, 'denied', false],
  ] as const)('notifies only with permission: %s', async (_, granted, answer, shown) => {
    const shell = installFakeShell({
      'notification.permission_granted': () => granted,
      'notification.request_permission': () => answer,
      'notification.notify': () => null,
    });
    expect(await showSystemNotification('提醒', '交报告')).toBe(shown);
    const notify = shell.calls.find((call) => call.command === 'notification.notify');
    expect(notify?.args).toEqual(shown ? { title: '提醒', body: '交报告' } : undefined);
  });

  it('broadcasts a theme change to every window', async () => {
    const shell = installFakeShell();
    await broadcastThemeChange('rose-mist');
    expect(shell.emitted).toEqual([{ target: '*', event: 'pinlet-theme-changed', payload: { themeId: 'rose-mist' } }]);
  });
});
