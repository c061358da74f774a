// To-do templates: a stored title, notes, priority, tags, steps and due offset.
import { computed } from 'vue';
import type { TodoRecord, TodoTemplate } from '@/types/snapshot';
import { addDays, dueTextOf, newId, nowTimestamp, parseDateKey, toDateKey, todayKey } from '@/utils/date';
import type { StoreContext } from './context';
import { knownTagIds, optionalInteger, priorityOf } from './normalize';
import { counts, lengths, ranges } from './snapshotRules';
import { appendRecord, nextSortOrder, removeWhere } from './ordering';
import { createTodoFromRequest } from './todos';
import { inListOrder } from '@/utils/order';
import { cutText } from '@/utils/text';

export interface TemplateInput {
  name: string;
  title: string;
  notes: string;
  priority: number;
  tagIds: string[];
  /** One per step; blank ones are dropped. */
  stepTitles: string[];
  dueOffsetDays: number | null;
}

function stepsOf(titles: readonly string[]) {
  return titles
    .map((title) => title.trim())
    .filter(Boolean)
    .slice(0, counts.templateSteps)
    .map((title) => ({ id: newId(), title: cutText(title, lengths.stepTitle), isDone: false }));
}

export function useTemplateActions(ctx: StoreContext) {
  const list = () => ctx.snapshot.value.templates;

  const templates = computed(() =>
    [...list()].sort(inListOrder),
  );

  /** Creates a template, or changes the one with `id`; null for a blank name or title, or a 51st template. */
  function saveTodoTemplate(input: TemplateInput, id?: string): TodoTemplate | null {
    const name = cutText(input.name.trim(), lengths.name);
    const title = cutText(input.title.trim(), lengths.templateTitle);
    if (!name || !title) return null;
    const existing = id === undefined ? undefined : list().find((template) => template.id === id);
    if (!existing && list().length >= counts.templates) return null;
    const now = nowTimestamp();
    const fields = {
      name,
      title,
      notes: cutText(input.notes.trim(), lengths.templateNotes),
      priority: priorityOf(input.priority),
      tagIds: knownTagIds(input.tagIds, new Set(ctx.snapshot.value.tags.map((tag) => tag.id))),
      steps: stepsOf(input.stepTitles),
      dueOffsetDays: optionalInteger(input.dueOffsetDays, ranges.dueOffsetDays),
      updatedAt: now,
    };
    let template: TodoTemplate;
    if (existing) {
      template = Object.assign(existing, fields);
    } else {
      template = appendRecord(list(), { id: newId(), ...fields, createdAt: now, sortOrder: nextSortOrder(list()) });
    }
    ctx.scheduleSave(0);
    return template;
  }

  function deleteTodoTemplate(id: string): boolean {
    if (removeWhere(list(), (template) => template.id === id) === 0) return false;
    ctx.scheduleSave(0);
    return true;
  }

  function createTodoFromTemplate(id: string): TodoRecord | null {
    const template = list().find((each) => each.id === id);
    if (!template) return null;
    const offset = template.dueOffsetDays;
    const todo = createTodoFromRequest(ctx, {
      requestId: newId(),
      title: template.title,
      dueDate: offset === null ? null : dueTextOf(toDateKey(addDays(parseDateKey(todayKey()), offset))),
      remindAt: null,
      priority: template.priority,
      tagIds: template.tagIds,
    });
    if (!todo) return null;
    todo.notes = template.notes;
    todo.steps = template.steps.map((step) => ({ id: newId(), title: step.title, isDone: false }));
    ctx.scheduleSave(0);
    return todo;
  }

  return { templates, saveTodoTemplate, deleteTodoTemplate, createTodoFromTemplate };
}
