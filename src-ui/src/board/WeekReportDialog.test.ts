import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { storeWith } from '@/testing/store';
import WeekReportDialog from './WeekReportDialog.vue';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function clipboardThat(works: boolean): ReturnType<typeof vi.fn> {
  const writeText = vi.fn(() => (works ? Promise.resolve() : Promise.reject(new Error('denied'))));
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
  Object.defineProperty(document, 'execCommand', { configurable: true, value: () => false });
  return writeText;
}

it.each([
  [true, ['复制成功', '周报已复制，可直接粘贴到文档或聊天。 ', true], 1],
  [false, ['复制失败', '请选中文本后手动复制', false], 0],
])('copying the week report (clipboard works: %s) closes only when the text arrived', async (works, notice, closes) => {
  await storeWith();
  const writeText = clipboardThat(works);
  const wrapper = mount(WeekReportDialog, { attachTo: document.body });
  await wrapper.find('button.primary').trigger('click');
  await flushPromises();
  expect(writeText).toHaveBeenCalledWith(wrapper.find('textarea').element.value);
  expect(wrapper.emitted('notice')).toEqual([notice]);
  expect(wrapper.emitted('close') ?? []).toHaveLength(closes);
  wrapper.unmount();
});
