// The item menu's arithmetic: where it opens, and the days and moments of its quick choices.
import { addDays, toDateKey } from '@/utils/date';

export type MenuAnchor =
  | { kind: 'pointer'; x: number; y: number }
  | { kind: 'rect'; top: number; bottom: number; left: number; right: number };

export interface MenuPosition {
  top: number;
  left: number;
}

const edgeGap = 8;

/** Keeps the menu `gap` pixels inside the window; the lower bound wins on a window too small. */
function clamp(value: number, size: number, room: number): number {
  return Math.max(edgeGap, Math.min(value, room - size - edgeGap));
}

/**
 * Beside a pointer (to its right, or flipped to its left) or to the left of a button (below it,
 * or flipped above), never closer than 8 px to the window's edges.
 */
export function placeMenu(
  anchor: MenuAnchor,
  menu: { width: number; height: number },
  window: { width: number; height: number },
): MenuPosition {
  const { width } = menu;
  const height = Math.min(menu.height, window.height - 16);
  const overflowsBottom = (top: number) => top + height > window.height - edgeGap;
  let left: number;
  let top: number;
  if (anchor.kind === 'pointer') {
    left = anchor.x + 8 + width <= window.width - edgeGap ? anchor.x + 8 : anchor.x - width - 8;
    top = anchor.y + 6;
    if (overflowsBottom(top)) top = anchor.y - height - 6;
  } else {
    left = anchor.left - width - 8;
    top = anchor.bottom + 4;
    if (overflowsBottom(top)) top = anchor.top - height - 4;
  }
  return { left: clamp(left, width, window.width), top: clamp(top, height, window.height) };
}

/** The coming Saturday; today on a Saturday or a Sunday. */
export function weekendKey(now: Date): string {
  const weekday = now.getDay();
  return toDateKey(weekday === 6 || weekday === 0 ? now : addDays(now, 6 - weekday));
}

/** The next Monday; on a Monday, the one a week later. */
export function nextMondayKey(now: Date): string {
  return toDateKey(addDays(now, (8 - now.getDay()) % 7 || 7));
}

function atTime(day: Date, hours: number): Date {
  return new Date(day.getFullYear(), day.getMonth(), day.getDate(), hours, 0, 0, 0);
}

export const quickReminderLabels = ['30分钟后', '今天下班前', '明天 09:00'] as const;

/** The moments of the reminder page's quick choices, in the order of their labels. */
export function quickReminderMoments(now: Date): readonly Date[] {
  const tomorrow = addDays(now, 1);
  return [new Date(now.getTime() + 30 * 60_000), atTime(now.getHours() >= 18 ? tomorrow : now, 18), atTime(tomorrow, 9)];
}

/** The local moment of a day key and an "HH:MM" time; null when they do not form one. */
export function momentOf(dayKey: string, time: string): Date | null {
  const day = /^(\d{4})-(\d{2})-(\d{2})$/.exec(dayKey);
  const clock = /^(\d{2}):(\d{2})$/.exec(time);
  if (!day || !clock) return null;
  const [year, month, date] = [Number(day[1]), Number(day[2]) - 1, Number(day[3])];
  const [hours, minutes] = [Number(clock[1]), Number(clock[2])];
  if (hours > 23 || minutes > 59) return null;
  const moment = new Date(year, month, date, hours, minutes, 0, 0);
  // Rolled over (Feb 30 is Mar 2): not a real day.
  return moment.getFullYear() === year && moment.getMonth() === month && moment.getDate() === date ? moment : null;
}
