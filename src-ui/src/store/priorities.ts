// The four priority levels as every view and notice names and marks them.
export interface PriorityLevel {
  level: number;
  /** The row's mark: "!" to "!!!", a dash for none. */
  mark: string;
  label: string;
  /** One character, for rows of choices. */
  short: string;
}

export const priorityLevels: readonly PriorityLevel[] = [
  { level: 0, mark: '—', label: '无优先级', short: '无' },
  { level: 1, mark: '!', label: '低优先级', short: '低' },
  { level: 2, mark: '!!', label: '中优先级', short: '中' },
  { level: 3, mark: '!!!', label: '高优先级', short: '高' },
];

export function priorityLabel(level: number): string {
  return priorityLevels[level]?.label ?? '';
}

export function priorityMark(level: number): string {
  return priorityLevels[level]?.mark ?? '';
}
