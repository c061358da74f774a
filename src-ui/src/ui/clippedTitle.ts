import type { Directive } from 'vue';

// The tooltip of a text that may be cut short (clamped lines, an ellipsis): given only while the
// element does cut it, read as the pointer enters. A tooltip that repeats what is in full view
// only covers the rows below it.
const texts = new WeakMap<HTMLElement, string>();

function offerIfClipped(this: HTMLElement): void {
  const clipped = this.scrollHeight > this.clientHeight + 1 || this.scrollWidth > this.clientWidth + 1;
  if (clipped) this.title = texts.get(this) ?? '';
  else this.removeAttribute('title');
}

export const clippedTitle: Directive<HTMLElement, string> = {
  mounted(element, { value }) {
    texts.set(element, value);
    element.addEventListener('mouseenter', offerIfClipped);
  },
  updated(element, { value }) {
    texts.set(element, value);
  },
  beforeUnmount(element) {
    element.removeEventListener('mouseenter', offerIfClipped);
  },
};
