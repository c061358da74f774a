import { describe, expect, it } from 'vitest';
import { windowSlots } from './rowWindow';

describe('windowed rows', () => {
  // Ten rows of 40 px with 2 px gaps: row i spans [42 i, 42 i + 40].
  const heights = Array.from({ length: 10 }, () => 40);

  it('keeps the rows that meet the band and stands spaces of their whole height for the rest', () => {
    const slots = windowSlots(heights, 2, { top: 100, bottom: 200 }, new Set());
    expect(slots).toEqual([
      { kind: 'space', key: 'space-0', height: 82 },
      { kind: 'row', index: 2 },
      { kind: 'row', index: 3 },
      { kind: 'row', index: 4 },
      { kind: 'space', key: 'space-5', height: 208 },
    ]);
  });

  it('keeps pinned rows where they are, splitting the spaces around them', () => {
    const slots = windowSlots(heights, 2, { top: 0, bottom: 30 }, new Set([6]));
    expect(slots).toEqual([
      { kind: 'row', index: 0 },
      { kind: 'space', key: 'space-1', height: 208 },
      { kind: 'row', index: 6 },
      { kind: 'space', key: 'space-7', height: 124 },
    ]);
  });
});
