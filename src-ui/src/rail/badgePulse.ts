// When the rail's reminder badge pulses. The panel paints on the CPU, so an endless pulse would
// cost a core all day: the badge pulses a few times when its count rises and then holds its glow.
// A pulse owed while nobody can see it (the window hidden, unfocused or collapsed to its strip)
// waits for the panel to be seen again, and reduced motion never pulses.
import { onBeforeUnmount, onMounted, ref, watch, type Ref } from 'vue';
import { prefersReducedMotion } from '@/ui/motion';

export interface BadgePulse {
  /** Whether the badge animates now. */
  pulsing: Ref<boolean>;
  /** The badge's animation ended: the owed pulse has been seen. */
  ended: () => void;
}

export function useBadgePulse(count: () => number, collapsed: () => boolean): BadgePulse {
  const owed = ref(false);
  const seen = ref(false);
  const pulsing = ref(false);

  const look = () => {
    seen.value = document.visibilityState === 'visible' && document.hasFocus();
  };
  const update = () => {
    pulsing.value = owed.value && seen.value && !collapsed() && !prefersReducedMotion();
  };

  watch(count, (now, before) => {
    if (now > (before ?? 0)) owed.value = true;
    if (now === 0) owed.value = false;
  }, { immediate: true });
  watch([owed, seen, collapsed], update, { immediate: true });

  onMounted(() => {
    look();
    window.addEventListener('focus', look);
    window.addEventListener('blur', look);
    document.addEventListener('visibilitychange', look);
  });
  onBeforeUnmount(() => {
    window.removeEventListener('focus', look);
    window.removeEventListener('blur', look);
    document.removeEventListener('visibilitychange', look);
  });

  return {
    pulsing,
    ended: () => {
      owed.value = false;
    },
  };
}
