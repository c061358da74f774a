// One composer keystroke with 10,000 to-dos in the store: the parse and the chips it draws.
// It should stay well inside a frame (about 4 ms).
import { mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { nextTick } from 'vue';
import { bench, describe } from 'vitest';
import { useAppStore } from '@/store/app';
import { storedSnapshot, todoRecord } from '@/testing/records';
import PanelComposer from './PanelComposer.vue';

setActivePinia(createPinia());
const store = useAppStore();
const board = storedSnapshot();
store.snapshot = storedSnapshot({
  todos: Array.from({ length: 10_000 }, (_, i) =>
    todoRecord({ title: `第 ${i} 项`, categoryId: board.categories[0]!.id, dueDate: '2025-03-12T00:00:00' }),
  ),
  categories: board.categories,
});
const wrapper = mount(PanelComposer, { attachTo: document.body });
const input = wrapper.find('input').element as HTMLInputElement;
const line = '明天 下午3点 和产品一起评审需求 #工作 !高';
let length = 0;

describe('composer, 10,000 to-dos in the store', () => {
  bench('one keystroke: parse and chips', async () => {
    length = length >= line.length ? 1 : length + 1;
    input.value = line.slice(0, length);
    input.dispatchEvent(new Event('input'));
    await nextTick();
  });
});
