// The quick-add form without its window: the typed line, the choices the user made, and what the
// two give together. A value follows the parsed text until the user touches its control; from
// then on the chosen value wins.
import { computed, reactive } from 'vue';
import { parseNaturalInput, type NaturalInputResult } from '@/parser/naturalInput';
import type { RepeatRule, TagRecord } from '@/types/snapshot';
import { priorityMark } from '@/store/priorities';
import {
  addDays, dueTextOf, formatMonthDay, parseDateKey, toDateKey, toLocalTimestamp, todayKey,
} from '@/utils/date';
import { visibleTitle } from '@/utils/text';
import type { QuickAddRequest } from './messages';
import type { DueMode, QuickAddRecent, ReminderMode } from './recent';

const defaultReminderTime = '09:00';

type Overridable = 'due' | 'reminder' | 'priority' | 'tags' | 'repeat';

export interface QuickAddContext {
  tags: TagRecord[];
  naturalLanguage: boolean;
  recent: QuickAddRecent | null;
}

function freshChoices() {
  const today = todayKey();
  return {
    input: '',
    optionsOpen: false,
    calendarOpen: false,
    dueMode: 'today' as DueMode,
    dueKey: today,
    reminderMode: 'none' as ReminderMode,
    reminderTime: defaultReminderTime,
    priority: 0,
    repeatRule: null as RepeatRule | null,
    tagIds: [] as string[],
    overridden: new Set<Overridable>(),
  };
}

const sameText = (a: string, b: string) => a.toLocaleLowerCase() === b.toLocaleLowerCase();
const tomorrowKey = () => toDateKey(addDays(new Date(), 1));
const hhmm = (stamp: string) => stamp.slice(11, 16);
const pad2 = (value: number) => String(value).padStart(2, '0');

/** The whole-number part of a typed time part, clamped; 0 when empty or unreadable. */
function clampTimePart(typed: string, max: number): number {
  const value = Math.trunc(Number(typed.trim() === '' ? NaN : typed));
  return Number.isFinite(value) ? Math.min(Math.max(value, 0), max) : 0;
}

function dueLabel(mode: DueMode, key: string | null): string {
  if (mode === 'none') return '待安排';
  if (mode === 'today') return '今天';
  if (mode === 'tomorrow') return '明天';
  return key ? formatMonthDay(parseDateKey(key)) : '选择日期';
}

function tagsInContextOrder(tags: TagRecord[], ids: string[]): TagRecord[] {
  return tags.filter((tag) => ids.includes(tag.id));
}

/** "#a", "#b", and "+n 标签" for the rest (the recent summary has no rest). */
function tagParts(tags: TagRecord[], withRest: boolean): string[] {
  const parts = tags.slice(0, 2).map((tag) => `#${tag.name}`);
  if (withRest && tags.length > 2) parts.push(`+${tags.length - 2} 标签`);
  return parts;
}

export function recentSummary(recent: QuickAddRecent, tags: TagRecord[]): string {
  return [
    dueLabel(recent.dueMode, recent.dueKey),
    recent.reminderMode === 'none' ? '' : `${recent.time}提醒`,
    ...tagParts(tagsInContextOrder(tags, recent.tagIds), false),
  ].filter(Boolean).join(' · ');
}

export interface WindowParts {
  optionsOpen: boolean;
  calendarOpen: boolean;
  chipsOrErrors: boolean;
  preview: boolean;
  recent: boolean;
}

export const quickAddWidth = 460;

/** The window's logical height for the parts shown. */
export function quickAddHeight(parts: WindowParts): number {
  const extras = (parts.preview ? 48 : 0) + (parts.recent ? 34 : 0);
  if (parts.optionsOpen) return (parts.calendarOpen ? 670 : 500) + extras;
  return 218 + (parts.chipsOrErrors ? 38 : 0) + extras;
}

export function createQuickAddForm(context: QuickAddContext) {
  const state = reactive(freshChoices());

  const parsed = computed<NaturalInputResult | null>(() => {
    if (!context.naturalLanguage || state.input.trim() === '') return null;
    return parseNaturalInput(state.input, { defaultDateKey: todayKey() });
  });
  const isOverridden = (what: Overridable) => state.overridden.has(what);

  const dueMode = computed<DueMode>(() => {
    if (isOverridden('due')) return state.dueMode;
    const day = parsed.value?.dueDateKey;
    if (day === null) return 'none';
    if (day === undefined || day === todayKey()) return 'today';
    return day === tomorrowKey() ? 'tomorrow' : 'custom';
  });
  const dueKey = computed<string | null>(() => {
    if (dueMode.value === 'none') return null;
    if (isOverridden('due')) return state.dueKey;
    return parsed.value?.dueDateKey ?? todayKey();
  });
  const reminderMode = computed<ReminderMode>(() => {
    if (isOverridden('reminder')) return state.reminderMode;
    return parsed.value?.remindAt ? 'custom' : 'none';
  });
  const reminderTime = computed(() => {
    const stamp = parsed.value?.remindAt;
    return isOverridden('reminder') || !stamp ? state.reminderTime : hhmm(stamp);
  });
  const hasReminder = computed(() => dueKey.value !== null && reminderMode.value !== 'none');
  const priority = computed(() => (isOverridden('priority') ? state.priority : parsed.value?.priority ?? 0));
  const repeatRule = computed(() => (isOverridden('repeat') ? state.repeatRule : parsed.value?.repeatRule ?? null));
  const parsedTagNames = computed(() => parsed.value?.tagNames ?? []);
  const tagIds = computed(() => {
    if (isOverridden('tags')) return state.tagIds;
    return context.tags.filter((tag) => parsedTagNames.value.some((name) => sameText(name, tag.name)))
      .map((tag) => tag.id);
  });
  const requestTitle = computed(() => visibleTitle(parsed.value ? parsed.value.title : state.input));
  const previewTitle = computed(() => parsed.value?.title || state.input.trim());
  const tokens = computed(() => parsed.value?.tokens ?? []);
  const firstError = computed(() => parsed.value?.errors[0] ?? '');

  const choiceSummary = computed(() =>
    dueLabel(dueMode.value, dueKey.value) + (hasReminder.value ? ` · ${reminderTime.value} 提醒` : ''));
  const previewSummary = computed(() => [
    dueLabel(dueMode.value, dueKey.value),
    hasReminder.value ? `${reminderTime.value} 提醒` : '',
    priority.value > 0 ? `${priorityMark(priority.value)} 优先级` : '',
    ...tagParts(tagsInContextOrder(context.tags, tagIds.value), true),
  ].filter(Boolean).join(' · '));

  function override(what: Overridable): void {
    state.overridden.add(what);
  }

  function chooseDue(mode: DueMode): void {
    state.calendarOpen = mode === 'custom';
    // The calendar only offers days: the due day stays what it was until one is picked.
    if (mode === 'custom') return;
    override('due');
    state.dueMode = mode;
    if (mode === 'today') state.dueKey = todayKey();
    if (mode === 'tomorrow') state.dueKey = tomorrowKey();
    if (mode === 'none') chooseReminder('none');
  }

  function pickDay(key: string): void {
    override('due');
    state.dueMode = 'custom';
    state.dueKey = key;
    state.calendarOpen = false;
  }

  function chooseReminder(mode: ReminderMode, time = mode === 'custom' ? reminderTime.value : state.reminderTime): void {
    override('reminder');
    state.reminderMode = mode;
    state.reminderTime = mode === '09:00' || mode === '18:00' ? mode : time;
  }

  /** A typed hour or minute: the reminder becomes custom at the new time, the other part kept. */
  function typeTimePart(part: 'hour' | 'minute', typed: string): void {
    const [hour, minute] = reminderTime.value.split(':');
    const value = pad2(clampTimePart(typed, part === 'hour' ? 23 : 59));
    chooseReminder('custom', part === 'hour' ? `${value}:${minute}` : `${hour}:${value}`);
  }

  function choosePriority(value: number): void {
    override('priority');
    state.priority = value;
  }

  function chooseRepeat(rule: RepeatRule | null): void {
    override('repeat');
    state.repeatRule = rule;
  }

  /** The first touch starts from what the text gave; each touch then adds or removes the tag. */
  function toggleTag(id: string): void {
    if (!isOverridden('tags')) state.tagIds = [...tagIds.value];
    override('tags');
    state.tagIds = state.tagIds.includes(id) ? state.tagIds.filter((each) => each !== id) : [...state.tagIds, id];
  }

  function applyRecent(recent: QuickAddRecent): void {
    override('due');
    state.dueMode = recent.dueMode;
    if (recent.dueMode === 'today') state.dueKey = todayKey();
    if (recent.dueMode === 'tomorrow') state.dueKey = tomorrowKey();
    if (recent.dueMode === 'custom') state.dueKey = recent.dueKey ?? todayKey();
    chooseReminder(recent.dueMode === 'none' ? 'none' : recent.reminderMode, recent.time);
    override('tags');
    state.tagIds = recent.tagIds.filter((id) => context.tags.some((tag) => tag.id === id));
    state.calendarOpen = false;
  }

  function reset(keepPanel = false): void {
    const optionsOpen = keepPanel && state.optionsOpen;
    Object.assign(state, freshChoices(), { optionsOpen });
  }

  /** The request for the main window, without its id. */
  function request(): Omit<QuickAddRequest, 'requestId'> {
    const day = dueKey.value;
    let remindAt: string | null = null;
    if (day !== null && hasReminder.value) {
      const [hour, minute] = reminderTime.value.split(':').map(Number);
      const date = parseDateKey(day);
      date.setHours(hour ?? 0, minute ?? 0, 0, 0);
      remindAt = toLocalTimestamp(date);
    }
    const tagNames = isOverridden('tags') ? [] : parsedTagNames.value
      .filter((name) => !context.tags.some((tag) => sameText(tag.name, name)));
    return {
      title: requestTitle.value,
      dueDate: day === null ? null : dueTextOf(day),
      remindAt,
      priority: priority.value,
      tagIds: [...tagIds.value],
      tagNames,
      repeatRule: repeatRule.value,
    };
  }

  /** What a success remembers for the next entry. */
  function recentToRemember(): QuickAddRecent {
    return {
      dueMode: dueMode.value,
      dueKey: dueKey.value,
      reminderMode: reminderMode.value,
      time: reminderTime.value,
      tagIds: [...tagIds.value],
    };
  }

  return {
    state,
    tokens,
    firstError,
    dueMode,
    dueKey,
    reminderMode,
    reminderTime,
    priority,
    repeatRule,
    tagIds,
    requestTitle,
    previewTitle,
    choiceSummary,
    previewSummary,
    chooseDue,
    pickDay,
    chooseReminder,
    typeTimePart,
    choosePriority,
    chooseRepeat,
    toggleTag,
    applyRecent,
    reset,
    request,
    recentToRemember,
  };
}
