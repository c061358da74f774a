import { flushPromises, mount } from '@vue/test-utils';
import { createPinia } from 'pinia';
import { afterEach, describe, expect, it } from 'vitest';
import App from './App.vue';
import { useAppStore } from './store/app';
import { installFakeShell, removeFakeShell } from './testing/fakeShell';
import { storedSnapshot } from './testing/records';

afterEach(() => {
  removeFakeShell();
  localStorage.clear();
  window.history.replaceState(null, '', '/');
});

function mountApp() {
  const pinia = createPinia();
  const wrapper = mount(App, { global: { plugins: [pinia] } });
  return { wrapper, store: useAppStore(pinia) };
}

describe('App start-up', () => {
  it('shows the loading line until the store is ready, then follows themes of the other window', async () => {
    let answer: (snapshot: unknown) => void = () => {};
    const shell = installFakeShell({
      load_snapshot: () => new Promise((resolve) => (answer = resolve)),
      save_snapshot: () => null,
    });
    const { wrapper, store } = mountApp();
    await flushPromises();
    expect(wrapper.text()).toBe('正在打开待办…');

    answer(storedSnapshot({ settings: { layoutPresetVersion: 1, themeId: 'caramel-latte' } as never }));
    await flushPromises();
    expect(wrapper.text()).not.toContain('正在打开待办…');
    expect(shell.emitted.map((e) => e.payload)).toEqual([{ themeId: 'caramel-latte' }]);

    shell.deliver('pinlet-theme-changed', { themeId: 'rose-mist' });
    expect(store.settings.themeId).toBe('rose-mist');
    window.dispatchEvent(new StorageEvent('storage', { key: 'pinlet-theme', newValue: 'matcha-calm' }));
    window.dispatchEvent(new StorageEvent('storage', { key: 'pinlet-theme', newValue: '' }));
    expect(store.settings.themeId).toBe('matcha-calm');

    wrapper.unmount();
    shell.deliver('pinlet-theme-changed', { themeId: 'rose-mist' });
    expect(store.settings.themeId).toBe('matcha-calm');
  });

  it('loads nothing in the quick-add window', async () => {
    window.history.replaceState(null, '', '/?quick-add=1');
    const shell = installFakeShell({ quick_add_ready: () => null });
    const { wrapper } = mountApp();
    await flushPromises();
    // The quick-add view asks the panel for its tags; no store loads or saves the snapshot.
    // Window sizing runs on its own timer and may or may not have happened by now.
    const commands = shell.calls.map((call) => call.command).filter((name) => !name.startsWith('window.'));
    expect(commands).toEqual(['quick_add_ready']);
    expect(shell.emitted).toContainEqual({ target: 'main', event: 'quick-add-context-request', payload: undefined });
    expect(wrapper.find('.quick-add-root').exists()).toBe(true);
    // Unmounting cancels the sizing timer, which must not fire after the page is torn down.
    wrapper.unmount();
  });
});
