// Arrow-key navigation of popup menus.
import { visibleMatches, wrappedIndex } from './focusable';
import { keyOf } from './keys';

const menuItemSelector =
  "button:not([disabled]), [role='menuitem']:not([aria-disabled='true']), input:not([disabled]), select:not([disabled])";
// Fields that take typed keys; a check box in a menu is an item like the others.
const textEntrySelector =
  "input:not([type='checkbox']):not([type='radio']), textarea, select, [contenteditable='true']";

export interface MenuKeyOptions {
  onEscape: () => void;
  /** Back from a sub-page; ArrowLeft does nothing without it. */
  onBack?: () => void;
}

function menuItems(menu: HTMLElement): HTMLElement[] {
  return visibleMatches(menu, menuItemSelector).filter((item) => item.tabIndex >= 0);
}

export function focusMenuItem(menu: HTMLElement, which: 'first' | 'last' = 'first'): void {
  const items = menuItems(menu);
  (which === 'first' ? items[0] : items[items.length - 1])?.focus();
}

/** True when the key was handled (its default is then prevented). */
export function handleMenuKeydown(event: KeyboardEvent, menu: HTMLElement, options: MenuKeyOptions): boolean {
  const target = event.target;
  if (target instanceof Element && target.matches(textEntrySelector)) return false;
  const items = menuItems(menu);
  if (items.length === 0) return false;
  const focused = items.indexOf(document.activeElement as HTMLElement);
  const current = Math.max(0, focused);

  const key = keyOf(event);
  let next: number | null = null;
  const backward = key === 'ArrowUp' || (key === 'Tab' && event.shiftKey);
  const forward = key === 'ArrowDown' || (key === 'Tab' && !event.shiftKey);
  // From the menu itself (opened by pointer), the first step lands on the first or last entry.
  if (forward) next = focused < 0 ? 0 : wrappedIndex(current, 1, items.length);
  else if (backward) next = focused < 0 ? items.length - 1 : wrappedIndex(current, -1, items.length);
  else if (key === 'Home') next = 0;
  else if (key === 'End') next = items.length - 1;
  else if (key === 'ArrowRight' && items[current]!.querySelector('.menu-arrow')) items[current]!.click();
  else if (key === 'ArrowLeft' && options.onBack) options.onBack();
  else if (key === 'Escape') options.onEscape();
  else return false;

  event.preventDefault();
  if (next !== null) items[next]!.focus();
  return true;
}
