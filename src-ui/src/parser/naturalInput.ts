// Reads a day, a reminder time, a priority, a repeat rule and tags out of the Chinese text typed
// for a new to-do; what remains is the title. Pure: the result depends only on the text, the
// current time and the caller's default day.

import type { RepeatRule } from '@/types/snapshot';
import {
  addDays,
  formatMonthDay,
  parseDateKey,
  startOfWeek,
  toDateKey,
  toLocalTimestamp,
} from '@/utils/date';

export type NaturalTokenKind = 'date' | 'time' | 'priority' | 'repeat' | 'tag';

/** One recognised piece of the text; `end` is exclusive. */
export interface NaturalToken {
  id: string;
  kind: NaturalTokenKind;
  raw: string;
  label: string;
  start: number;
  end: number;
}

export interface NaturalInputResult {
  title: string;
  /** Absent: no day named; null: named explicitly as undated; else a day key. */
  dueDateKey?: string | null;
  /** Absent: no time named; null: a time named but refused for want of a matching day. */
  remindAt?: string | null;
  priority?: 1 | 2 | 3;
  repeatRule?: RepeatRule;
  tagNames: string[];
  tokens: NaturalToken[];
  errors: string[];
}

export interface NaturalInputOptions {
  now?: Date;
  defaultDateKey?: string;
}

const naturalInputErrors = {
  invalidDate: '日期格式无效',
  invalidRelativeDate: '相对日期无效',
  invalidRelativeReminder: '相对提醒时间无效',
  relativeReminderTooFar: '相对提醒不能超过30天',
  invalidTime: '提醒时间无效',
  twoReminders: '请只保留一个提醒时间',
  reminderWithoutDay: '待安排事项不能设置提醒',
  relativeReminderOffDay: '相对提醒时间与安排日期不一致',
  reminderInPast: '提醒时间不能早于当前时间',
  repeatWithoutDay: '重复待办需要先安排日期',
} as const;

const maxRelativeDays = 365;
const maxRelativeReminderMinutes = 30 * 24 * 60;

// One to three characters that may spell a number; 1十 is taken here and reads as NaN.
const number = '[零〇一二两三四五六七八九十0-9]{1,3}';
const notWordBefore = '(?<![A-Za-z0-9_])';
const notWordAfter = '(?![A-Za-z0-9_])';

const patterns = {
  undated: /(?<=^|\s)(?:待安排|无日期)(?=\s|$)/,
  isoDate: new RegExp(`${notWordBefore}(20\\d{2})-(\\d{1,2})-(\\d{1,2})${notWordAfter}`),
  monthDay: /(?:(20\d{2})年)?(\d{1,2})月(\d{1,2})日?/,
  nextMonthDay: /下个?月(\d{1,2})[号日]/,
  monthEnd: /下月底|下个月底|本月底|这个月底|月底/,
  relativeDays: new RegExp(`(${number})\\s*([天周])后`),
  weekend: /下周末|本周末|这周末|周末/,
  weekday: /(每周|下周|本周|这周|周)([一二三四五六日天])/,
  dayWord: /后天早上|后天晚上|今天|明天|后天|大后天|今晚|今早|明早|明晚/,
  relativeReminder: new RegExp(`半小时后|(${number})\\s*(分钟|小时)后`),
  // The blanks may follow a part of the day only: a match may not start in a run of blanks, which
  // would try the run again from each of its characters.
  clockTime: new RegExp(
    `(?:(上午|早上|中午|下午|晚上)\\s*)?(${number})[点时](?:(半)|(${number})分?)?` +
      `|${notWordBefore}(2[0-3]|[01]\\d|\\d)[:：]([0-5]\\d)${notWordAfter}`,
  ),
  priority: /(?<=^|\s)[!！]([高中低])(?=\s|$)/,
  tag: /#([^\s#！!]{1,16})/gu,
};

const repeatPatterns: ReadonlyArray<{ word: string; rule: RepeatRule; label: string }> = [
  { word: '每个工作日', rule: 'weekdays', label: '每个工作日' },
  { word: '工作日', rule: 'weekdays', label: '每个工作日' },
  { word: '每天', rule: 'daily', label: '每天重复' },
  { word: '每周', rule: 'weekly', label: '每周重复' },
  { word: '每月', rule: 'monthly', label: '每月重复' },
];

const priorityLevels = { 高: 3, 中: 2, 低: 1 } as const;

const weekdayIndex: Record<string, number> = { 一: 0, 二: 1, 三: 2, 四: 3, 五: 4, 六: 5, 日: 6, 天: 6 };

const dayWordOffsets: Record<string, number> = {
  今天: 0, 今晚: 0, 今早: 0,
  明天: 1, 明早: 1, 明晚: 1,
  后天: 2, 后天早上: 2, 后天晚上: 2,
  大后天: 3,
};

const digitValues: Record<string, number> = {
  零: 0, 〇: 0, 一: 1, 二: 2, 两: 2, 三: 3, 四: 4, 五: 5, 六: 6, 七: 7, 八: 8, 九: 9,
};

function digitValue(text: string): number {
  return digitValues[text] ?? NaN;
}

/** ASCII digits, one Chinese digit, or tens and ones around 十 (十五, 二十, 二十三); else NaN. */
function parseChineseNumber(text: string): number {
  if (/^[0-9]+$/.test(text)) return Number(text);
  const ten = text.indexOf('十');
  if (ten < 0) return text.length === 1 ? digitValue(text) : NaN;
  const before = text.slice(0, ten);
  const after = text.slice(ten + 1);
  const tens = before === '' ? 1 : before.length === 1 ? digitValue(before) : NaN;
  const ones = after === '' ? 0 : after.length === 1 ? digitValue(after) : NaN;
  return tens * 10 + ones;
}

/** Local midnight of a real calendar day (no roll-over: 2月30 is refused), else undefined. */
function validDate(year: number, month: number, day: number): Date | undefined {
  const date = new Date(2000, 0, 1);
  date.setFullYear(year, month - 1, day);
  const real = date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day;
  return real ? date : undefined;
}

/** Adds the token unless its span overlaps one of `others` (those already listed). */
function addToken(tokens: NaturalToken[], token: Omit<NaturalToken, 'id'>, others: readonly NaturalToken[] = tokens): void {
  if (others.some((old) => token.start < old.end && token.end > old.start)) return;
  tokens.push({ id: `${token.kind}-${token.start}-${token.end}`, ...token });
}

/** The text without the token, runs of white space joined and the start trimmed. */
export function removeToken(text: string, token: Pick<NaturalToken, 'start' | 'end'>): string {
  return (text.slice(0, token.start) + text.slice(token.end)).replace(/\s{2,}/g, ' ').trimStart();
}

interface ParseState {
  text: string;
  now: Date;
  today: Date;
  /** undefined until a day rule (or the relative reminder) finds one; null = undated. */
  day: string | null | undefined;
  hint?: 'evening' | 'morning';
  reminderTime?: string;
  relativeMoment?: Date;
  priority?: 1 | 2 | 3;
  repeatRule?: RepeatRule;
  tagNames: string[];
  tokens: NaturalToken[];
  errors: string[];
}

function pad(value: number): string {
  return String(value).padStart(2, '0');
}

function clockText(date: Date): string {
  return `${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

function offer(
  state: ParseState, kind: NaturalTokenKind, start: number, raw: string, label: string, others?: readonly NaturalToken[],
): void {
  addToken(state.tokens, { kind, raw, label, start, end: start + raw.length }, others);
}

function offerMatch(state: ParseState, kind: NaturalTokenKind, match: RegExpExecArray, label: string): void {
  offer(state, kind, match.index, match[0], label);
}

function findDay(state: ParseState, match: RegExpExecArray, date: Date, label = formatMonthDay(date)): void {
  state.day = toDateKey(date);
  offerMatch(state, 'date', match, label);
}

type DayRule = (state: ParseState) => void;

const undatedRule: DayRule = (state) => {
  const match = patterns.undated.exec(state.text);
  if (!match) return;
  state.day = null;
  offerMatch(state, 'date', match, '待安排');
};

/** A named year, month and day as typed; the label keeps the digits the user wrote. */
function findTypedDay(state: ParseState, match: RegExpExecArray, date: Date | undefined, month: string, day: string): void {
  if (!date) {
    state.errors.push(naturalInputErrors.invalidDate);
    return;
  }
  findDay(state, match, date, `${month}月${day}日`);
}

const isoDateRule: DayRule = (state) => {
  const match = patterns.isoDate.exec(state.text);
  if (!match) return;
  const [, year = '', month = '', day = ''] = match;
  findTypedDay(state, match, validDate(Number(year), Number(month), Number(day)), month, day);
};

const monthDayRule: DayRule = (state) => {
  const match = patterns.monthDay.exec(state.text);
  if (!match) return;
  const [, year, month = '', day = ''] = match;
  let date: Date | undefined;
  if (year) {
    date = validDate(Number(year), Number(month), Number(day));
  } else {
    const thisYear = state.today.getFullYear();
    date = validDate(thisYear, Number(month), Number(day));
    if (date && date < state.today) date = validDate(thisYear + 1, Number(month), Number(day));
  }
  findTypedDay(state, match, date, month, day);
};

const nextMonthDayRule: DayRule = (state) => {
  const match = patterns.nextMonthDay.exec(state.text);
  if (!match) return;
  const firstOfNext = new Date(state.today.getFullYear(), state.today.getMonth() + 1, 1);
  const date = validDate(firstOfNext.getFullYear(), firstOfNext.getMonth() + 1, Number(match[1]));
  if (!date) {
    state.errors.push(naturalInputErrors.invalidDate);
    return;
  }
  findDay(state, match, date);
};

const monthEndRule: DayRule = (state) => {
  const match = patterns.monthEnd.exec(state.text);
  if (!match) return;
  const monthsAhead = match[0].startsWith('下') ? 1 : 0;
  // Day 0 of the month after is the last day of the month wanted.
  findDay(state, match, new Date(state.today.getFullYear(), state.today.getMonth() + monthsAhead + 1, 0));
};

const relativeDaysRule: DayRule = (state) => {
  const match = patterns.relativeDays.exec(state.text);
  if (!match) return;
  const days = parseChineseNumber(match[1] ?? '') * (match[2] === '周' ? 7 : 1);
  if (!(days > 0 && days <= maxRelativeDays)) {
    state.errors.push(naturalInputErrors.invalidRelativeDate);
    return;
  }
  findDay(state, match, addDays(state.today, days));
};

const weekendRule: DayRule = (state) => {
  const match = patterns.weekend.exec(state.text);
  if (!match) return;
  const sunday = addDays(startOfWeek(state.today), 6);
  findDay(state, match, match[0].startsWith('下') ? addDays(sunday, 7) : sunday);
};

const weekdayRule: DayRule = (state) => {
  const match = patterns.weekday.exec(state.text);
  if (!match) return;
  const [, prefix, weekday = ''] = match;
  const everyWeek = prefix === '每周';
  let date = addDays(startOfWeek(state.today), (weekdayIndex[weekday] ?? 0) + (prefix === '下周' ? 7 : 0));
  // A bare weekday means the coming one; 本周X and 这周X may name a day already past.
  if ((prefix === '周' || everyWeek) && date < state.today) date = addDays(date, 7);
  if (!everyWeek) {
    findDay(state, match, date);
    return;
  }
  // 每周X: a weekly repeat that starts on the coming such day, one piece of text with one chip.
  state.day = toDateKey(date);
  state.repeatRule = 'weekly';
  offerMatch(state, 'repeat', match, `每周${weekday === '天' ? '日' : weekday}重复`);
};

const dayWordRule: DayRule = (state) => {
  const match = patterns.dayWord.exec(state.text);
  if (!match) return;
  const word = match[0];
  if (word.includes('晚')) state.hint = 'evening';
  else if (word.includes('早')) state.hint = 'morning';
  state.day = toDateKey(addDays(state.today, dayWordOffsets[word] ?? 0));
  // 后天早上 / 后天晚上: the part of day stays in the text for the time rule.
  const raw = word.startsWith('后天') ? '后天' : word;
  offer(state, 'date', match.index, raw, raw);
};

const dayRules: readonly DayRule[] = [
  undatedRule,
  isoDateRule,
  monthDayRule,
  nextMonthDayRule,
  monthEndRule,
  relativeDaysRule,
  weekendRule,
  weekdayRule,
  dayWordRule,
];

function relativeReminderRule(state: ParseState): void {
  const match = patterns.relativeReminder.exec(state.text);
  if (!match) return;
  const [whole, amount, unit] = match;
  const minutes = whole === '半小时后' ? 30 : parseChineseNumber(amount ?? '') * (unit === '小时' ? 60 : 1);
  if (!(minutes > 0)) {
    state.errors.push(naturalInputErrors.invalidRelativeReminder);
    return;
  }
  if (minutes > maxRelativeReminderMinutes) {
    state.errors.push(naturalInputErrors.relativeReminderTooFar);
    return;
  }
  const moment = new Date(state.now.getTime() + minutes * 60_000);
  const momentDay = toDateKey(moment);
  state.relativeMoment = moment;
  state.reminderTime = clockText(moment);
  if (state.day === undefined) state.day = momentDay;
  const dayLabel = momentDay === toDateKey(state.today) ? '今天' : formatMonthDay(moment);
  offerMatch(state, 'time', match, `${dayLabel} ${state.reminderTime} 提醒`);
}

function clockTimeRule(state: ParseState): void {
  const match = patterns.clockTime.exec(state.text);
  if (!match) return;
  const [whole, partOfDay, hourWords, half, minuteWords, hourDigits, minuteDigits] = match;
  let hour = hourDigits !== undefined ? Number(hourDigits) : parseChineseNumber(hourWords ?? '');
  const minute = half
    ? 30
    : minuteWords !== undefined
      ? parseChineseNumber(minuteWords)
      : minuteDigits !== undefined
        ? Number(minuteDigits)
        : 0;
  const afternoon = partOfDay === '下午' || partOfDay === '晚上' || (!partOfDay && state.hint === 'evening');
  if (afternoon && hour < 12) hour += 12;
  else if (partOfDay === '中午' && hour < 11) hour += 12;
  if (!(hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59)) {
    state.errors.push(naturalInputErrors.invalidTime);
    return;
  }
  state.reminderTime = `${pad(hour)}:${pad(minute)}`;
  const raw = whole.trim();
  offer(state, 'time', match.index + whole.length - whole.trimStart().length, raw, `${state.reminderTime} 提醒`);
}

function priorityRule(state: ParseState): void {
  const match = patterns.priority.exec(state.text);
  if (!match) return;
  const level = match[1] as keyof typeof priorityLevels;
  state.priority = priorityLevels[level];
  offerMatch(state, 'priority', match, `${level}优先级`);
}

function repeatRule(state: ParseState): void {
  // 每周X has set it already, with the day.
  if (state.repeatRule) return;
  for (const { word, rule, label } of repeatPatterns) {
    const start = state.text.indexOf(word);
    if (start < 0) continue;
    state.repeatRule = rule;
    offer(state, 'repeat', start, word, label);
    return;
  }
}

/**
 * Tags never overlap one another, so each is checked against the few tokens found before them
 * only, and names against a set: a text of many tags is read in one pass.
 */
function tagRule(state: ParseState): void {
  const earlier = state.tokens.slice();
  const names = new Set<string>();
  for (const match of state.text.matchAll(patterns.tag)) {
    const name = match[1] ?? '';
    if (names.has(name)) continue;
    names.add(name);
    state.tagNames.push(name);
    offer(state, 'tag', match.index, match[0], `#${name}`, earlier);
  }
}

/** Sets `remindAt` (or reports why it cannot be) once every rule has run. */
function resolveReminder(state: ParseState, day: string | null | undefined, result: NaturalInputResult): void {
  if (state.reminderTime === undefined) return;
  if (day === null || day === undefined) {
    state.errors.push(naturalInputErrors.reminderWithoutDay);
    result.remindAt = null;
    return;
  }
  if (state.relativeMoment && toDateKey(state.relativeMoment) !== day) {
    state.errors.push(naturalInputErrors.relativeReminderOffDay);
    result.remindAt = null;
    return;
  }
  let moment = state.relativeMoment;
  if (!moment) {
    const [hours = 0, minutes = 0] = state.reminderTime.split(':').map(Number);
    moment = parseDateKey(day);
    moment.setHours(hours, minutes, 0, 0);
  }
  // Also refuses a default day that does not read as a date.
  if (!(moment.getTime() > state.now.getTime())) {
    state.errors.push(naturalInputErrors.reminderInPast);
    return;
  }
  result.remindAt = toLocalTimestamp(moment);
}

function titleOutside(text: string, tokens: readonly NaturalToken[]): string {
  let title = '';
  let from = 0;
  for (const token of tokens) {
    title += text.slice(from, token.start);
    from = token.end;
  }
  title += text.slice(from);
  return title.replace(/\s+/g, ' ').trim();
}

export function parseNaturalInput(text: string, options: NaturalInputOptions = {}): NaturalInputResult {
  const now = options.now ?? new Date();
  const state: ParseState = {
    text,
    now,
    today: new Date(now.getFullYear(), now.getMonth(), now.getDate()),
    day: undefined,
    tagNames: [],
    tokens: [],
    errors: [],
  };

  for (const rule of dayRules) {
    if (state.day !== undefined) break;
    rule(state);
  }
  relativeReminderRule(state);
  if (!state.relativeMoment) clockTimeRule(state);
  else if (patterns.clockTime.test(text)) state.errors.push(naturalInputErrors.twoReminders);
  priorityRule(state);
  repeatRule(state);
  tagRule(state);

  state.tokens.sort((a, b) => a.start - b.start);
  const result: NaturalInputResult = {
    title: titleOutside(text, state.tokens),
    tagNames: state.tagNames,
    tokens: state.tokens,
    errors: state.errors,
  };
  const checkDay = state.day !== undefined ? state.day : options.defaultDateKey;
  resolveReminder(state, checkDay, result);
  if (state.repeatRule && (checkDay === null || checkDay === undefined)) {
    state.errors.push(naturalInputErrors.repeatWithoutDay);
  }
  if (state.day !== undefined) result.dueDateKey = state.day;
  if (state.priority !== undefined) result.priority = state.priority;
  if (state.repeatRule !== undefined) result.repeatRule = state.repeatRule;
  return result;
}
