import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, nextTick, ref } from 'vue';
import { mount } from '@vue/test-utils';
import { useBadgePulse, type BadgePulse } from './badgePulse';

describe('the reminder badge pulse', () => {
  const count = ref(0);
  const collapsed = ref(false);
  const focused = ref(true);
  const visibility = ref<DocumentVisibilityState>('visible');
  const reducedMotion = ref(false);
  let pulse: BadgePulse;

  beforeEach(() => {
    count.value = 0;
    collapsed.value = false;
    focused.value = true;
    visibility.value = 'visible';
    reducedMotion.value = false;
    vi.spyOn(document, 'hasFocus').mockImplementation(() => focused.value);
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility.value);
    vi.stubGlobal('matchMedia', () => ({ matches: reducedMotion.value }));
    mount(defineComponent({
      setup() {
        pulse = useBadgePulse(() => count.value, () => collapsed.value);
        return () => null;
      },
    }));
  });

  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  /** Tells the page the window's focus or visibility changed, as the engine does. */
  async function changed(event: 'focus' | 'blur' | 'visibilitychange'): Promise<void> {
    (event === 'visibilitychange' ? document : window).dispatchEvent(new Event(event));
    await nextTick();
  }

  it('pulses when the count rises, until the animation has run, and not when it falls', async () => {
    count.value = 2;
    await nextTick();
    expect(pulse.pulsing.value).toBe(true);
    pulse.ended();
    await nextTick();
    expect(pulse.pulsing.value).toBe(false);
    count.value = 1;
    await nextTick();
    expect(pulse.pulsing.value).toBe(false);
    count.value = 3;
    await nextTick();
    expect(pulse.pulsing.value).toBe(true);
  });

  const setFocused = (on: boolean) => () => void (focused.value = on);
  const setVisibility = (state: DocumentVisibilityState) => () => void (visibility.value = state);
  it.each([
    ['the window is unfocused', setFocused(false), 'blur', setFocused(true), 'focus'],
    ['the window is hidden', setVisibility('hidden'), 'visibilitychange', setVisibility('visible'), 'visibilitychange'],
  ] as const)('owes its pulse while %s and pulses once it is seen', async (_, away, awayEvent, back, backEvent) => {
    away();
    await changed(awayEvent);
    count.value = 1;
    await nextTick();
    expect(pulse.pulsing.value).toBe(false);
    back();
    await changed(backEvent);
    expect(pulse.pulsing.value).toBe(true);
    away();
    await changed(awayEvent);
    expect(pulse.pulsing.value).toBe(false);
  });

  it('holds still on the collapsed strip and under reduced motion', async () => {
    collapsed.value = true;
    count.value = 1;
    await nextTick();
    expect(pulse.pulsing.value).toBe(false);
    collapsed.value = false;
    await nextTick();
    expect(pulse.pulsing.value).toBe(true);

    pulse.ended();
    reducedMotion.value = true;
    count.value = 2;
    await nextTick();
    expect(pulse.pulsing.value).toBe(false);
  });
});
