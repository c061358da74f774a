// Dates and times as the drawers show them (zh-CN, 24-hour clock).
import { addDays, parseDateKey, startOfWeek, timeOf, toDateKey, todayKey } from '@/utils/date';

const dayMs = 86_400_000;
const clock = { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' } as const;
const dayWithWeekday = new Intl.DateTimeFormat('zh-CN', { month: 'numeric', day: 'numeric', weekday: 'short' });
const monthDayTime = new Intl.DateTimeFormat('zh-CN', { month: 'numeric', day: 'numeric', ...clock });
const timeOnly = new Intl.DateTimeFormat('zh-CN', clock);
const longMoment = new Intl.DateTimeFormat('zh-CN', { year: 'numeric', month: 'long', day: 'numeric', ...clock });

/** An open to-do's due day (a day key, "" when undated): "待安排", "今天" or the day with its weekday. */
export function dueDayLabel(dueKey: string, today: string = todayKey()): string {
  if (!dueKey) return '待安排';
  if (dueKey === today) return '今天';
  return dayWithWeekday.format(parseDateKey(dueKey));
}

/** Month, day, hours and minutes; "" when the time is missing or unreadable. */
export function formatMonthDayTime(text: string | null | undefined): string {
  const time = timeOf(text);
  return time === null ? '' : monthDayTime.format(time);
}

/** Hours and minutes when today, else month, day, hours and minutes; "未知" when missing. */
export function formatShortTime(text: string | null | undefined): string {
  const time = timeOf(text);
  if (time === null) return '未知';
  return toDateKey(time) === todayKey() ? timeOnly.format(time) : monthDayTime.format(time);
}

/** Year, long month, day, hours and minutes; "未知" when missing. */
export function formatLongTime(text: string | null | undefined): string {
  const time = timeOf(text);
  return time === null ? '未知' : longMoment.format(time);
}

/** The archive group of a note archived at `archivedAt`, seen from `now`. */
export function archiveGroupName(archivedAt: string | null | undefined, now: Date = new Date()): string {
  const key = toDateKey(archivedAt);
  if (!key) return '更早';
  const day = parseDateKey(key);
  const today = parseDateKey(toDateKey(now));
  const days = Math.round((today.getTime() - day.getTime()) / dayMs);
  if (days === 0) return '今天';
  if (days === 1) return '昨天';
  const monday = startOfWeek(today);
  if (day >= monday) return '本周';
  if (day >= addDays(monday, -7)) return '上周';
  return `${day.getFullYear()}年${day.getMonth() + 1}月`;
}
