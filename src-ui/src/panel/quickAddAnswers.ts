// Answers the quick-add window's requests. A payload from the other window is checked before it
// reaches the store, and each request id creates at most one to-do: a retry after a time-out or
// a failed save gets the first answer again.
import type { RepeatRule, TodoRecord } from '@/types/snapshot';
import type { QuickAddRequest, QuickAddResult } from '@/quickAdd/messages';
import { ranges, repeatRules } from '@/store/snapshotRules';
import { dueTextOf, parseDateKey, toDateKey } from '@/utils/date';

export const invalidTodoText = '待办内容无效';

const dueText = /^(\d{4}-\d{2}-\d{2})(T00:00:00)?$/;
const localTimestamp = /^(\d{4}-\d{2}-\d{2})T([01]\d|2[0-3]):[0-5]\d(:[0-5]\d(\.\d{1,3})?)?$/;
/** Answers kept for repeated ids; older ones are forgotten first. */
const rememberedAnswers = 200;

export interface QuickAddStore {
  addTodoWithDetails(request: QuickAddRequest): TodoRecord | null;
  saveNow(): Promise<unknown>;
  readonly lastError: string;
}

const isText = (value: unknown): value is string => typeof value === 'string';
const isTextList = (value: unknown): value is string[] => Array.isArray(value) && value.every(isText);
const isAbsent = (value: unknown): value is null | undefined => value === null || value === undefined;

function isRealDay(key: string): boolean {
  return toDateKey(parseDateKey(key)) === key;
}

/** The due text of a day key or due text naming a real day; undefined when it is neither. */
function dueDateOf(value: unknown): string | null | undefined {
  if (isAbsent(value)) return null;
  const match = isText(value) ? dueText.exec(value) : null;
  return match?.[1] && isRealDay(match[1]) ? dueTextOf(match[1]) : undefined;
}

function remindAtOf(value: unknown): string | null | undefined {
  if (isAbsent(value)) return null;
  const match = isText(value) ? localTimestamp.exec(value) : null;
  return match?.[1] && isRealDay(match[1]) ? (value as string) : undefined;
}

/** The id a payload answers to, or null when it carries none (nobody could read the answer). */
function requestIdOf(payload: unknown): string | null {
  const id = (payload as { requestId?: unknown } | null)?.requestId;
  return isText(id) && id !== '' ? id : null;
}

/** The request the payload holds, or null when any field is malformed. */
function readQuickAddRequest(payload: unknown): QuickAddRequest | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const p = payload as Record<string, unknown>;
  const requestId = requestIdOf(p);
  const dueDate = dueDateOf(p.dueDate);
  const remindAt = remindAtOf(p.remindAt);
  const priority = p.priority ?? 0;
  const tagNames = p.tagNames ?? [];
  const repeatRule = p.repeatRule ?? null;
  const valid =
    requestId !== null &&
    isText(p.title) &&
    isTextList(p.tagIds) &&
    isTextList(tagNames) &&
    dueDate !== undefined &&
    remindAt !== undefined &&
    Number.isInteger(priority) && (priority as number) >= ranges.priority.min &&
    (priority as number) <= ranges.priority.max &&
    (repeatRule === null || repeatRules.includes(repeatRule as RepeatRule));
  if (!valid) return null;
  return {
    requestId,
    title: p.title as string,
    dueDate,
    remindAt,
    priority: priority as number,
    tagIds: p.tagIds as string[],
    tagNames,
    repeatRule: repeatRule as RepeatRule | null,
  };
}

/** Returns the handler of `quick-add-request`; `send` delivers the answer to the quick-add window. */
export function createQuickAddResponder(store: QuickAddStore, send: (result: QuickAddResult) => Promise<void>) {
  const answers = new Map<string, Promise<QuickAddResult>>();

  async function answer(requestId: string, payload: unknown): Promise<QuickAddResult> {
    const request = readQuickAddRequest(payload);
    const todo = request && store.addTodoWithDetails(request);
    if (!todo) return { requestId, ok: false, error: invalidTodoText };
    await store.saveNow();
    const error = store.lastError;
    return error ? { requestId, ok: false, error } : { requestId, ok: true };
  }

  return async function handleQuickAddRequest(payload: unknown): Promise<void> {
    const requestId = requestIdOf(payload);
    if (requestId === null) return;
    let result = answers.get(requestId);
    if (!result) {
      result = answer(requestId, payload);
      answers.set(requestId, result);
      if (answers.size > rememberedAnswers) answers.delete(answers.keys().next().value as string);
    }
    await send(await result).catch(() => {});
  };
}
