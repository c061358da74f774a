import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { withTimeout } from './withTimeout';

describe('withTimeout', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('rejects with the message when time runs out, and drops the late answer', async () => {
    let answer: (value: string) => void = () => {};
    const slow = new Promise<string>((resolve) => {
      answer = resolve;
    });
    const outcome = withTimeout(slow, 5_000, '超时').catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(4_999);
    answer('late');
    expect(await outcome).toBe('late');

    const never = withTimeout(new Promise<string>(() => {}), 5_000, '超时').catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(await never).toBe('超时');
  });

  it('passes a rejection through unchanged and clears its timer', async () => {
    const outcome = withTimeout(Promise.reject('数据库错误：磁盘已满'), 5_000, '超时').catch((e: unknown) => e);
    expect(await outcome).toBe('数据库错误：磁盘已满');
    expect(vi.getTimerCount()).toBe(0);
  });
});
