import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import DateTimePicker from './DateTimePicker.vue';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2025, 2, 12, 10, 0));
});
afterEach(() => vi.useRealTimers());

const picker = (props: Record<string, unknown> = {}, options: { attachTo?: HTMLElement } = {}) =>
  mount(DateTimePicker, { props, ...options });
const title = (wrapper: ReturnType<typeof picker>) => wrapper.find('.product-calendar-header strong').text();
const cellKeys = (wrapper: ReturnType<typeof picker>) =>
  wrapper.findAll('.month-grid button').map((cell) => cell.attributes('aria-label'));

describe('DateTimePicker calendar', () => {
  it.each(['', '2025-3-5', '2025-13-40x', 'morgen'])('shows the current month and no choice for date %j', (date) => {
    const wrapper = picker({ date });
    expect(title(wrapper)).toBe('2025年3月');
    expect(wrapper.find('.product-calendar-footer span').text()).toBe(date || '请选择日期');
    expect(wrapper.findAll('.selected')).toHaveLength(0);
    expect(wrapper.find('.today').attributes('aria-label')).toBe('2025-03-12');
  });

  it('always lays out 42 days from the Monday on or before the 1st', () => {
    const september = picker({ date: '2025-09-10' });
    expect(cellKeys(september)[0]).toBe('2025-09-01');
    expect(cellKeys(september)).toHaveLength(42);
    const march = picker({ date: '2025-03-12' });
    expect(cellKeys(march)[0]).toBe('2025-02-24');
    expect(cellKeys(march).at(-1)).toBe('2025-04-06');
    expect(march.findAll('.outside')).toHaveLength(11);
    expect(march.find('.selected').attributes('aria-label')).toBe('2025-03-12');
  });

  it('keeps the shown month on a click and follows the parent into another month', async () => {
    const wrapper = picker({ date: '2025-03-12' });
    await wrapper.find('[aria-label="2025-04-02"]').trigger('click');
    expect(wrapper.emitted('update:date')).toEqual([['2025-04-02']]);
    expect(title(wrapper)).toBe('2025年3月');
    await wrapper.setProps({ date: '2025-04-02' });
    expect(title(wrapper)).toBe('2025年4月');
    await wrapper.find('[aria-label="下个月"]').trigger('click');
    await wrapper.setProps({ date: '2025-05-20' });
    expect(title(wrapper)).toBe('2025年5月');
    await wrapper.find('.product-calendar-footer button').trigger('click');
    expect(title(wrapper)).toBe('2025年3月');
    expect(wrapper.emitted('update:date')!.at(-1)).toEqual(['2025-03-12']);
  });

  it('keeps clicks and presses from reaching what holds it', async () => {
    const outside = vi.fn();
    document.body.addEventListener('mousedown', outside);
    document.body.addEventListener('click', outside);
    const wrapper = picker({ date: '2025-03-12' }, { attachTo: document.body });
    await wrapper.find('[aria-label="上个月"]').trigger('mousedown');
    await wrapper.find('[aria-label="上个月"]').trigger('click');
    expect(outside).not.toHaveBeenCalled();
    expect(title(wrapper)).toBe('2025年2月');
    wrapper.unmount();
  });
});

describe('DateTimePicker arrow keys', () => {
  it('move the focus by a day and by a week, into the next month, and choose nothing', async () => {
    const wrapper = picker({ date: '2025-03-12' }, { attachTo: document.body });
    const focusedKey = () => document.activeElement?.getAttribute('aria-label');
    const press = async (key: string) => {
      await wrapper.find(`[aria-label="${focusedKey()}"]`).trigger('keydown', { key });
      await flushPromises();
    };
    (wrapper.find('[aria-label="2025-03-12"]').element as HTMLElement).focus();
    for (const [key, day] of [['ArrowRight', '2025-03-13'], ['ArrowDown', '2025-03-20'], ['ArrowLeft', '2025-03-19'],
      ['ArrowUp', '2025-03-12']]) {
      await press(key!);
      expect(focusedKey()).toBe(day);
    }
    for (const _ of [1, 2, 3, 4]) await press('ArrowDown');
    expect([focusedKey(), title(wrapper)]).toEqual(['2025-04-09', '2025年4月']);
    expect(wrapper.emitted('update:date')).toBeUndefined();
    wrapper.unmount();
  });
});

describe('DateTimePicker time', () => {
  it.each([
    ['7', '30', '07:30'],
    ['99', '30', '23:30'],
    ['12', '', '12:00'],
    ['a5', '5a', '05:05'],
    ['', '75', '00:59'],
  ])('normalises hour %j and minute %j to %s on leaving a field', async (hour, minute, expected) => {
    const wrapper = picker({ showTime: true, time: '09:00' });
    await wrapper.find('[aria-label="小时"]').setValue(hour);
    await wrapper.find('[aria-label="分钟"]').setValue(minute);
    await wrapper.find('[aria-label="分钟"]').trigger('blur');
    expect(wrapper.emitted('update:time')!.at(-1)).toEqual([expected]);
    const fields = wrapper.findAll<HTMLInputElement>('.time-editor input').map((field) => field.element.value);
    expect(fields.join(':')).toBe(expected);
  });

  it('commits on Enter but not on the Enter that ends a composition', async () => {
    const wrapper = picker({ showTime: true });
    const hour = wrapper.find('[aria-label="小时"]');
    await hour.setValue('8');
    await hour.trigger('keydown', { key: 'Enter', isComposing: true });
    expect(wrapper.emitted('update:time')).toBeUndefined();
    await hour.trigger('keydown', { key: 'Enter' });
    expect(wrapper.emitted('update:time')).toEqual([['08:00']]);
  });

  it('marks and applies presets and takes a new time from the parent', async () => {
    const wrapper = picker({ showTime: true, time: '12:00' });
    expect(wrapper.find('.time-presets .active').text()).toBe('12:00');
    await wrapper.findAll('.time-presets button')[2]!.trigger('click');
    expect(wrapper.emitted('update:time')).toEqual([['18:00']]);
    expect((wrapper.find('[aria-label="小时"]').element as HTMLInputElement).value).toBe('18');
    await wrapper.setProps({ time: '07:45' });
    expect((wrapper.find('[aria-label="分钟"]').element as HTMLInputElement).value).toBe('45');
    expect(picker().find('.product-time').exists()).toBe(false);
  });
});
