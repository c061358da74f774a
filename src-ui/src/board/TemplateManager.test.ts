import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getActivePinia } from 'pinia';
import { storeWith, takeSaved } from '@/testing/store';
import { templateRecord } from '@/testing/records';
import TemplateManager from './TemplateManager.vue';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

async function manager(templates = [templateRecord({ name: '周报', title: '写周报', dueOffsetDays: 3 })]) {
  const store = await storeWith({ templates });
  store.templateManagerOpen = true;
  const wrapper = mount(TemplateManager, { global: { plugins: [getActivePinia()!] }, attachTo: document.body });
  await flushPromises();
  return { store, wrapper };
}

const button = (wrapper: Awaited<ReturnType<typeof manager>>['wrapper'], text: string) =>
  wrapper.findAll('button').find((each) => each.text() === text)!;

describe('TemplateManager', () => {
  it('opens on the form without templates and checks name and title before saving', async () => {
    const { wrapper, store } = await manager([]);
    expect(wrapper.find('.template-form-heading strong').text()).toBe('新建模板');
    await wrapper.find('form').trigger('submit');
    expect(wrapper.find('.template-error').text()).toBe('请输入模板名称');
    await wrapper.find('input[placeholder="例如：每周复盘"]').setValue('复盘');
    await wrapper.find('form').trigger('submit');
    expect(wrapper.find('.template-error').text()).toBe('请输入创建待办时使用的标题');
    await wrapper.find('input[placeholder="使用模板时创建的待办标题"]').setValue('  周五复盘  ');
    await wrapper.find('textarea').setValue('收集记录\r\n\r\n  整理结果  ');
    await wrapper.find('form').trigger('submit');
    const [saved] = store.templates;
    expect(saved!.title).toBe('周五复盘');
    expect(saved!.steps.map((step) => [step.title, step.isDone])).toEqual([['收集记录', false], ['整理结果', false]]);
    expect(wrapper.find('.sr-only').text()).toBe('已创建模板“复盘”');
    expect(wrapper.find('.template-card small').text()).toBe('创建当天 · 2 个步骤');
  });

  it('keeps an offset the choices do not name when an edit leaves the date alone', async () => {
    const { wrapper, store } = await manager();
    expect(wrapper.find('.template-card small').text()).toBe('3 天后 · 0 个步骤');
    await button(wrapper, '编辑').trigger('click');
    await wrapper.find('input[placeholder="例如：每周复盘"]').setValue('周报二');
    await wrapper.find('form').trigger('submit');
    expect(store.templates[0]!).toMatchObject({ name: '周报二', dueOffsetDays: 3 });
    expect(wrapper.find('.sr-only').text()).toBe('已保存模板“周报二”');
  });

  it('refuses a 51st template but still saves an edit at 50', async () => {
    const fifty = Array.from({ length: 50 }, (_, i) => templateRecord({ name: `模板${i}`, sortOrder: i }));
    const { wrapper, store } = await manager(fifty);
    await button(wrapper, '新建').trigger('click');
    await wrapper.find('input[placeholder="例如：每周复盘"]').setValue('多一个');
    await wrapper.find('input[placeholder="使用模板时创建的待办标题"]').setValue('标题');
    await wrapper.find('form').trigger('submit');
    expect(wrapper.find('.template-error').text()).toBe('最多保存 50 个模板');
    await button(wrapper, '取消').trigger('click');
    await wrapper.findAll('.template-card-actions')[0]!.findAll('button')[0]!.trigger('click');
    await wrapper.find('input[placeholder="例如：每周复盘"]').setValue('改名');
    await wrapper.find('form').trigger('submit');
    expect(store.templates.map((t) => t.name)).toContain('改名');
    expect(store.templates).toHaveLength(50);
  });

  it('asks before deleting and hands the new to-do of "使用" to the panel', async () => {
    const { wrapper, store } = await manager();
    await button(wrapper, '删除').trigger('click');
    expect(wrapper.find('.template-delete-confirm').text()).toContain('删除模板不会影响已创建的待办');
    await button(wrapper, '取消').trigger('click');
    await button(wrapper, '使用').trigger('click');
    const [created] = wrapper.emitted('created')![0] as [{ title: string; dueDate: string }];
    expect(created).toMatchObject({ title: '写周报', dueDate: '2025-03-15T00:00:00' });
    await button(wrapper, '删除').trigger('click');
    await button(wrapper, '确认删除').trigger('click');
    expect(store.templates).toHaveLength(0);
    expect(wrapper.find('.sr-only').text()).toBe('已删除模板“周报”');
    await vi.runAllTimersAsync();
    expect(takeSaved()?.templates).toEqual([]);
  });
});
