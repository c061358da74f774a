import { describe, expect, it } from 'vitest';
import { storedSnapshot, todoRecord } from '@/testing/records';
import { copyForSave, saveRetryDelay } from './savePipeline';

describe('copyForSave', () => {
  it('equals the snapshot written to JSON and read back, sharing nothing with it', () => {
    const snapshot = storedSnapshot({ todos: [todoRecord({ steps: [{ id: 's', title: '一', isDone: false }] })] });
    Object.assign(snapshot.settings, { left: Number.NaN, gone: undefined, nested: { list: [1, undefined, Infinity] } });
    const copy = copyForSave(snapshot);
    expect(copy).toStrictEqual(JSON.parse(JSON.stringify(snapshot)));
    copy.todos[0]!.steps[0]!.title = '改';
    expect(snapshot.todos[0]!.steps[0]!.title).toBe('一');
  });
});

describe('saveRetryDelay', () => {
  it.each([
    [-1, 500], [0, 500], [1, 1_500], [2.9, 5_000], [3, 15_000], [4, 30_000], [40, 30_000], [Number.NaN, 500],
  ])('after %s failures waits %i ms', (failures, delay) => {
    expect(saveRetryDelay(failures)).toBe(delay);
  });
});
