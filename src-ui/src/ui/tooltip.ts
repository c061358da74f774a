import type { Directive } from 'vue';

// The page's own tooltip, in place of the `title` attribute: WebKitGTK shows a title as the
// toolkit's black tooltip window, which lies over the page's popups. One tooltip element serves
// the whole page; `v-tooltip="text"` offers it on an element after the pointer rests there.
//
// A tooltip is offered only when it says something the element does not show in full (a label
// cut short, facts or tags counted away), and never over an open popup or menu other than the
// one it belongs to: the popup is what the person is looking at.

export const tooltipDelayMs = 600;
const gap = 6;
const windowMargin = 4;
const popupSelector = ".popup, [role='menu'], [role='listbox']";

const texts = new WeakMap<HTMLElement, string>();
let pending: { anchor: HTMLElement; timer: number } | null = null;
let shown: HTMLElement | null = null;

// Separators and spacing differ between a row and its tooltip ("工作 · 学习" over two chips).
const plain = (text: string) => text.replace(/[\s·]+/g, '');

function isClipped(element: Element): boolean {
  return element.scrollHeight > element.clientHeight + 1 || element.scrollWidth > element.clientWidth + 1;
}

/** Whether the element shows all the tooltip would say: its whole text, nothing of it cut. */
function showsInFull(anchor: HTMLElement, text: string): boolean {
  if (!plain(anchor.textContent ?? '').includes(plain(text))) return false;
  return ![anchor, ...anchor.children].some(isClipped);
}

function tooltipElement(): HTMLElement {
  let element = document.getElementById('page-tooltip');
  if (!element) {
    element = document.createElement('div');
    element.id = 'page-tooltip';
    element.className = 'page-tooltip';
    element.setAttribute('role', 'tooltip');
    element.hidden = true;
    document.body.append(element);
  }
  return element;
}

const overlaps = (a: DOMRect, b: DOMRect) =>
  a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/** The open popups and menus the anchor is not part of: a tooltip never covers them. */
function foreignPopups(anchor: HTMLElement): DOMRect[] {
  return [...document.querySelectorAll<HTMLElement>(popupSelector)]
    .filter((popup) => !popup.contains(anchor))
    .map((popup) => popup.getBoundingClientRect())
    .filter((box) => box.width > 0 && box.height > 0);
}

/** Below the anchor, else above it, kept inside the window; none when both would cover a popup. */
function place(anchor: HTMLElement, tip: HTMLElement): boolean {
  const box = anchor.getBoundingClientRect();
  const { width, height } = tip.getBoundingClientRect();
  const left = Math.min(Math.max(windowMargin, box.left + box.width / 2 - width / 2), innerWidth - width - windowMargin);
  const below = box.bottom + gap;
  const above = box.top - gap - height;
  const candidates = below + height <= innerHeight - windowMargin || above < windowMargin ? [below, above] : [above, below];
  const popups = foreignPopups(anchor);
  const top = candidates.find((y) => y >= 0 && !popups.some((popup) => overlaps(popup, new DOMRect(left, y, width, height))));
  if (top === undefined) return false;
  tip.style.left = `${Math.round(left)}px`;
  tip.style.top = `${Math.round(top)}px`;
  return true;
}

function show(anchor: HTMLElement): void {
  const text = texts.get(anchor) ?? '';
  if (!text || !anchor.isConnected || showsInFull(anchor, text)) return;
  const tip = tooltipElement();
  tip.textContent = text;
  tip.style.left = '0px';
  tip.style.top = '0px';
  tip.hidden = false;
  if (place(anchor, tip)) shown = anchor;
  else tip.hidden = true;
}

/** Any press, key, wheel or leaving ends the tooltip and its wait: the person has moved on. */
export function hideTooltip(): void {
  if (pending) window.clearTimeout(pending.timer);
  pending = null;
  shown = null;
  const tip = document.getElementById('page-tooltip');
  if (tip) tip.hidden = true;
  for (const type of endingEvents) window.removeEventListener(type, hideTooltip, true);
}

const endingEvents = ['pointerdown', 'keydown', 'wheel', 'scroll', 'blur'] as const;

function onEnter(this: HTMLElement): void {
  hideTooltip();
  if (!texts.get(this)) return;
  const anchor = this;
  pending = { anchor, timer: window.setTimeout(() => ((pending = null), show(anchor)), tooltipDelayMs) };
  for (const type of endingEvents) window.addEventListener(type, hideTooltip, true);
}

function onLeave(this: HTMLElement): void {
  if (pending?.anchor === this || shown === this) hideTooltip();
}

export const tooltip: Directive<HTMLElement, string | undefined> = {
  mounted(element, { value }) {
    texts.set(element, value ?? '');
    element.addEventListener('mouseenter', onEnter);
    element.addEventListener('mouseleave', onLeave);
  },
  updated(element, { value }) {
    texts.set(element, value ?? '');
    if (shown === element) {
      if (value) tooltipElement().textContent = value;
      else hideTooltip();
    }
  },
  beforeUnmount(element) {
    if (pending?.anchor === element || shown === element) hideTooltip();
    element.removeEventListener('mouseenter', onEnter);
    element.removeEventListener('mouseleave', onLeave);
  },
};
