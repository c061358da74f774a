import { afterEach, describe, expect, it, vi } from 'vitest';
import { copyText } from './clipboard';
import { answerQuestions } from '@/testing/questions';
import { confirmAction, installWatcherPause, openQuestion } from './confirm';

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
    const asked = answerQuestions([true], () => steps.push('asked'));
    expect(await confirmAction('清空回收站？')).toBe(true);
    expect(steps).toEqual(['pause true', 'asked', 'pause false']);
    uninstall();
    steps.length = 0;
    expect(await confirmAction('清空回收站？')).toBe(true);
    expect(steps).toEqual(['asked']);
    expect(asked).toEqual(['清空回收站？', '清空回收站？']);
    expect(openQuestion.value).toBeNull();
  });

  it('declines a question still open when the next one comes', async () => {
    const first = confirmAction('删除备份？');
    await Promise.resolve();
    const second = confirmAction('恢复备份？');
    expect(await first).toBe(false);
    await Promise.resolve();
    expect(openQuestion.value?.text).toBe('恢复备份？');
    openQuestion.value?.answer(true);
    expect(await second).toBe(true);
  });
});
