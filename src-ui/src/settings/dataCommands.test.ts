import { describe, expect, it } from 'vitest';
import { formatBackupSize, formatBackupTime } from './dataCommands';

describe('backup rows', () => {
  it.each([
    [0, '0 B'],
    [1_023, '1023 B'],
    [1_024, '1.0 KB'],
    [1_536, '1.5 KB'],
    [1_048_575, '1024.0 KB'],
    [2_097_152, '2.00 MB'],
  ])('shows %i bytes as %s', (bytes, text) => expect(formatBackupSize(bytes)).toBe(text));

  it('shows a readable time in the 24-hour form and anything else as stored', () => {
    expect(formatBackupTime('2026-03-04T21:05:06+08:00')).toMatch(/2026\/3\/4 08:05:06/);
    expect(formatBackupTime('昨天')).toBe('昨天');
  });
});
