import { afterEach, describe, expect, it, vi } from 'vitest';
import { copyText } from './clipboard';
import { confirmAction, installWatcherPause } from './confirm';

describe('copyText', () => {
  afterEach(() => vi.restoreAllMocks());

  it('falls back to a selection copy when the clipboard API refuses, and reports its result', async () => {
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: () => Promise.reject(new Error('denied')) },
    });
    const execCommand = vi.fn(() => false);
    Object.defineProperty(document, 'execCommand', { configurable: true, value: execCommand });
    expect(await copyText('周报')).toBe(false);
    execCommand.mockImplementation(() => true);
    expect(await copyText('周报')).toBe(true);
    expect(document.querySelector('textarea')).toBeNull();
  });
});

describe('confirmAction', () => {
  it('pauses the watcher only while the question is open, also when the pause fails', async () => {
    const steps: string[] = [];
    const uninstall = installWatcherPause(async (paused) => {
      steps.push(`pause ${paused}`);
      if (paused) throw new Error('no watcher');
    });
    vi.spyOn(window, 'confirm').mockImplementation(() => (steps.push('asked'), true));
    expect(await confirmAction('清空回收站？')).toBe(true);
    expect(steps).toEqual(['pause true', 'asked', 'pause false']);
    uninstall();
    steps.length = 0;
    expect(await confirmAction('清空回收站？')).toBe(true);
    expect(steps).toEqual(['asked']);
  });
});
