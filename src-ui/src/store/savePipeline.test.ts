import { describe, expect, it } from 'vitest';
import { saveRetryDelay } from './savePipeline';

describe('saveRetryDelay', () => {
  it.each([
    [-1, 500], [0, 500], [1, 1_500], [2.9, 5_000], [3, 15_000], [4, 30_000], [40, 30_000], [Number.NaN, 500],
  ])('after %s failures waits %i ms', (failures, delay) => {
    expect(saveRetryDelay(failures)).toBe(delay);
  });
});
