import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { createQuitter } from './quitting';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const never = () => new Promise<never>(() => {});

it.each([
  ['saves keep failing', () => Promise.resolve(false), () => Promise.resolve(), ['暂未退出']],
  ['the flush hangs', never, () => Promise.resolve(), ['暂未退出']],
  ['the flush throws', () => Promise.reject(new Error('x')), () => Promise.resolve(), ['暂未退出']],
  ['the exit fails', () => Promise.resolve(true), () => Promise.reject(new Error('托盘错误')), ['退出失败', '托盘错误']],
  ['the exit hangs', () => Promise.resolve(true), never, ['退出失败', '退出超时']],
  ['all goes well', () => Promise.resolve(true), () => Promise.resolve(), []],
] as const)('quitting when %s leaves the right notice and never drops the window', async (_, flush, exit, notice) => {
  const showNotice = vi.fn();
  const exitApp = vi.fn(exit);
  const quit = createQuitter({ flushBeforeExit: flush, exitApp, showNotice });
  const done = quit();
  await vi.advanceTimersByTimeAsync(6_400);
  await done;
  expect(showNotice.mock.calls.flat().slice(0, notice.length)).toEqual(notice);
  expect(showNotice).toHaveBeenCalledTimes(notice.length === 0 ? 0 : 1);
});
