// What the composer reads out of its text and the to-do it asks the store for.
import { parseNaturalInput, type NaturalInputResult } from '@/parser/naturalInput';
import type { QuickAddRequest } from '@/quickAdd/messages';
import type { AppStore } from '@/store/app';
import { dueTextOf, newId } from '@/utils/date';

/** The parse of the composer text; null when natural input is off or the text is blank. */
export function parseComposerText(text: string, store: AppStore): NaturalInputResult | null {
  if (store.settings.enableNaturalLanguageInput === false || text.trim() === '') return null;
  return parseNaturalInput(text, { defaultDateKey: store.newTodoDay() });
}

export function composerRequest(parsed: NaturalInputResult, defaultDay: string): QuickAddRequest {
  const day = parsed.dueDateKey === null ? null : (parsed.dueDateKey ?? defaultDay);
  return {
    requestId: newId(),
    title: parsed.title,
    dueDate: day === null ? null : dueTextOf(day),
    remindAt: parsed.remindAt ?? null,
    priority: parsed.priority ?? 0,
    tagIds: [],
    tagNames: parsed.tagNames,
    repeatRule: parsed.repeatRule ?? null,
  };
}
