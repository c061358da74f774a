import type { Directive } from 'vue';

// The bar at the foot of an open drawer (its batch actions, its footer) lifts the panel's
// toasts above itself: a toast must never cover the buttons a person is about to press. The bar
// publishes how far its top lies above the window's bottom as --toast-floor, which the toasts'
// placement adds; a resize observer follows the bar as its buttons wrap.
const floor = '--toast-floor';
const observers = new WeakMap<HTMLElement, ResizeObserver>();

function publish(bar: HTMLElement): void {
  const height = Math.max(0, window.innerHeight - bar.getBoundingClientRect().top);
  document.documentElement.style.setProperty(floor, `${Math.round(height)}px`);
}

export const toastFloor: Directive<HTMLElement> = {
  mounted(bar) {
    const observer = new ResizeObserver(() => publish(bar));
    observer.observe(bar);
    observers.set(bar, observer);
    publish(bar);
  },
  beforeUnmount(bar) {
    observers.get(bar)?.disconnect();
    observers.delete(bar);
    document.documentElement.style.removeProperty(floor);
  },
};
