// Texts of the template manager's form and cards.

/** "不设置日期", "创建当天", "次日" or "3 天后". */
export function dueOffsetText(offset: number | null): string {
  if (offset === null) return '不设置日期';
  if (offset === 0) return '创建当天';
  return offset === 1 ? '次日' : `${offset} 天后`;
}

/** One step per line (a carriage return before a break dropped); the store drops blank ones. */
export function stepTitlesOf(text: string): string[] {
  return text.split(/\r?\n/);
}
