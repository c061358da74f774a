// Keeps keyboard focus inside a dialog or drawer while it is open and gives it back afterwards.
import { nextTick, type Directive } from 'vue';
import { isComposingEvent } from './composition';
import { visibleMatches } from './focusable';
import { keyOf } from './keys';

export interface FocusTrapOptions {
  onEscape: () => void;
  /** CSS selector of the element to focus first. */
  initialFocus?: string;
  /** Give the focus back on removal; true unless false. */
  restoreFocus?: boolean;
}

const focusableSelector = [
  'button:not([disabled])',
  'a[href]',
  "input:not([disabled]):not([type='hidden'])",
  'select:not([disabled])',
  'textarea:not([disabled])',
  "[tabindex]:not([tabindex='-1'])",
].join(', ');

interface Trap {
  options: FocusTrapOptions;
  returnTo: HTMLElement | null;
  onKeydown: (event: KeyboardEvent) => void;
}

const traps = new WeakMap<HTMLElement, Trap>();

/** What Tab reaches in the container: a tab index below 0 (a roving tab list's others) is left out. */
export function focusableElements(container: HTMLElement): HTMLElement[] {
  return visibleMatches(container, focusableSelector).filter((element) => element.tabIndex >= 0);
}

function focusContainer(container: HTMLElement): void {
  // A container without a tab index cannot take focus.
  if (!container.hasAttribute('tabindex')) container.tabIndex = -1;
  container.focus();
}

function moveTab(container: HTMLElement, event: KeyboardEvent): void {
  event.preventDefault();
  const elements = focusableElements(container);
  const first = elements[0];
  const last = elements[elements.length - 1];
  if (!first || !last) {
    focusContainer(container);
    return;
  }
  const index = elements.indexOf(document.activeElement as HTMLElement);
  if (event.shiftKey) (index <= 0 ? last : elements[index - 1]!).focus();
  else (index === -1 || index === elements.length - 1 ? first : elements[index + 1]!).focus();
}

function keydownHandler(container: HTMLElement): (event: KeyboardEvent) => void {
  return (event) => {
    if (event.defaultPrevented || isComposingEvent(event)) return;
    const key = keyOf(event);
    if (key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      traps.get(container)?.options.onEscape();
    } else if (key === 'Tab') {
      moveTab(container, event);
    }
  };
}

export const focusTrap: Directive<HTMLElement, FocusTrapOptions> = {
  mounted(container, binding) {
    const active = document.activeElement;
    const trap: Trap = {
      options: binding.value,
      returnTo: active instanceof HTMLElement ? active : null,
      onKeydown: keydownHandler(container),
    };
    traps.set(container, trap);
    container.addEventListener('keydown', trap.onKeydown);
    void nextTick(() => {
      const selector = trap.options.initialFocus;
      const initial = selector ? container.querySelector<HTMLElement>(selector) : null;
      const target = initial ?? focusableElements(container)[0];
      if (target) target.focus();
      else focusContainer(container);
    });
  },
  updated(container, binding) {
    const trap = traps.get(container);
    if (!trap) return;
    trap.options = binding.value;
    // The focused element went away with this render (a finished card, an ended rename): keep
    // the focus inside, where Escape and Tab still work.
    if (document.activeElement === document.body) focusContainer(container);
  },
  unmounted(container) {
    const trap = traps.get(container);
    if (!trap) return;
    traps.delete(container);
    container.removeEventListener('keydown', trap.onKeydown);
    if (trap.options.restoreFocus === false) return;
    void nextTick(() => {
      // The closing action has put the focus somewhere already (a revealed row, the next view).
      if (document.activeElement && document.activeElement !== document.body) return;
      const target = trap.returnTo?.isConnected
        ? trap.returnTo
        : document.querySelector<HTMLElement>('[data-overlay-return]');
      // Without scrolling: a drawer that closes to reveal a to-do has just scrolled the list to it.
      target?.focus({ preventScroll: true });
    });
  },
};
