import { mount } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, nextTick, ref } from 'vue';
import { focusTrap } from './focusTrap';

const Dialog = defineComponent({
  directives: { focusTrap },
  props: { empty: Boolean, onEscape: { type: Function, required: true }, initialFocus: String },
  template: `
    <section v-focus-trap="{ onEscape, initialFocus }" class="dialog">
      <template v-if="!empty">
        <button class="first">一</button>
        <button tabindex="-1" class="roving">二</button>
        <button disabled>禁用</button>
        <input type="hidden" />
        <button hidden>隐藏</button>
        <input class="name" />
        <a href="#" class="last">三</a>
      </template>
    </section>`,
});

function mountOpenable(props: Record<string, unknown> = {}) {
  const Host = defineComponent({
    components: { Dialog },
    setup: () => ({ open: ref(true), props }),
    template: `<div><button class="opener" data-overlay-return>打开</button><Dialog v-if="open" v-bind="props" /></div>`,
  });
  return mount(Host, { attachTo: document.body });
}

function press(key: string, shiftKey = false) {
  const event = new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true });
  (document.activeElement ?? document.body).dispatchEvent(event);
  return event;
}

const focusedClass = () => (document.activeElement as HTMLElement | null)?.className;

afterEach(() => {
  document.body.innerHTML = '';
});

describe('focusTrap', () => {
  it('focuses the first element, or the named one, after one render', async () => {
    mountOpenable({ onEscape: () => {} });
    await nextTick();
    expect(focusedClass()).toBe('first');
    document.body.innerHTML = '';
    mountOpenable({ onEscape: () => {}, initialFocus: '.name' });
    await nextTick();
    expect(focusedClass()).toBe('name');
  });

  it('wraps Tab and Shift+Tab around the visible, enabled elements in the tab order', async () => {
    mountOpenable({ onEscape: () => {} });
    await nextTick();
    expect(press('Tab', true).defaultPrevented).toBe(true);
    expect(focusedClass()).toBe('last');
    press('Tab');
    expect(focusedClass()).toBe('first');
    press('Tab');
    expect(focusedClass()).toBe('name');
  });

  it('keeps the focus on a dialog without focusable elements', async () => {
    mountOpenable({ onEscape: () => {}, empty: true });
    await nextTick();
    expect(focusedClass()).toBe('dialog');
    press('Tab');
    press('Tab', true);
    expect(focusedClass()).toBe('dialog');
  });

  it('takes the focus back when the focused element goes with a render', async () => {
    const Shrinking = defineComponent({
      directives: { focusTrap },
      setup: () => ({ shown: ref(true) }),
      template: `<section v-focus-trap="{ onEscape: () => {} }" class="dialog"><button v-if="shown" class="gone" @click="shown = false">完成</button></section>`,
    });
    const wrapper = mount(Shrinking, { attachTo: document.body });
    await nextTick();
    expect(focusedClass()).toBe('gone');
    await wrapper.find('.gone').trigger('click');
    expect(focusedClass()).toBe('dialog');
  });

  it('runs Escape once and keeps it from the panel', async () => {
    const onEscape = vi.fn();
    const panelKeys = vi.fn();
    window.addEventListener('keydown', panelKeys);
    mountOpenable({ onEscape });
    await nextTick();
    press('Escape');
    window.removeEventListener('keydown', panelKeys);
    expect(onEscape).toHaveBeenCalledTimes(1);
    expect(panelKeys).not.toHaveBeenCalled();
  });

  it('ignores keys during input composition', async () => {
    const onEscape = vi.fn();
    mountOpenable({ onEscape });
    await nextTick();
    document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', isComposing: true, bubbles: true }));
    expect(onEscape).not.toHaveBeenCalled();
  });

  it('gives the focus back, or to the return mark when the opener is gone', async () => {
    const wrapper = mountOpenable({ onEscape: () => {} });
    const opener = wrapper.find<HTMLButtonElement>('.opener').element;
    opener.focus();
    const host = wrapper.vm as unknown as { open: boolean };
    host.open = false;
    await nextTick();
    await nextTick();
    expect(focusedClass()).toBe('opener');
    host.open = true;
    await nextTick();
    await nextTick();
    expect(focusedClass()).toBe('first');

    const fallback = document.createElement('button');
    fallback.dataset.overlayReturn = '';
    fallback.className = 'fallback';
    opener.remove();
    document.body.prepend(fallback);
    host.open = false;
    await nextTick();
    await nextTick();
    expect(focusedClass()).toBe('fallback');
  });

  it('leaves the focus where the closing action put it', async () => {
    const wrapper = mountOpenable({ onEscape: () => {} });
    const host = wrapper.vm as unknown as { open: boolean };
    host.open = false;
    await nextTick();
    wrapper.find<HTMLButtonElement>('.opener').element.focus();
    host.open = true;
    await nextTick();
    await nextTick();
    expect(focusedClass()).toBe('first');
    const placed = document.createElement('button');
    placed.className = 'placed';
    document.body.append(placed);
    host.open = false;
    placed.focus();
    await nextTick();
    await nextTick();
    expect(focusedClass()).toBe('placed');
  });
});
