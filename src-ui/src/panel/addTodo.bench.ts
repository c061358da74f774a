// Adding a to-do from the composer to a today list of 1,000 open rows, up to the next render:
// only the new row should be drawn (no whole-list re-render); well inside a 16 ms frame.
import { mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { nextTick } from 'vue';
import { bench, describe } from 'vitest';
import { useAppStore } from '@/store/app';
import { storedSnapshot, todoRecord } from '@/testing/records';
import { todayKey } from '@/utils/date';
import PanelComposer from './PanelComposer.vue';
import TodoBoard from '@/board/TodoBoard.vue';

setActivePinia(createPinia());
const store = useAppStore();
const base = storedSnapshot({ settings: { ...storedSnapshot().settings, onboardingCompleted: true } });
const board = base.categories[0]!.id;
store.snapshot = storedSnapshot({
  ...base,
  todos: Array.from({ length: 1_000 }, (_, i) =>
    todoRecord({ title: `第 ${i} 项`, categoryId: board, dueDate: `${todayKey()}T00:00:00`, sortOrder: i }),
  ),
});
mount(TodoBoard, { attachTo: document.body, slots: { composer: PanelComposer } });
const input = document.querySelector<HTMLInputElement>('.composer input')!;

describe('today list of 1,000 open rows', () => {
  bench('add one to-do from the composer, to the next render', async () => {
    input.value = '新的一项';
    input.dispatchEvent(new Event('input'));
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await nextTick();
    // Keep the list at 1,000 rows for the next round.
    store.snapshot.todos.shift();
  }, { iterations: 30, time: 0 });
});
