import { afterEach, describe, expect, it, vi } from 'vitest';
import { focusMenuItem, handleMenuKeydown } from './menuKeys';
import { rovingIndex } from './rovingIndex';

function menu() {
  const element = document.createElement('div');
  element.innerHTML = `
    <button class="a">甲</button>
    <button class="b" disabled>乙</button>
    <div role="menuitem" tabindex="0" class="c">丙<span class="menu-arrow"></span></div>
    <div role="menuitem" tabindex="-1" class="d">丁</div>
    <input class="e" />`;
  document.body.append(element);
  return element;
}

function key(target: Element, name: string, shiftKey = false) {
  const event = new KeyboardEvent('keydown', { key: name, shiftKey, cancelable: true });
  Object.defineProperty(event, 'target', { value: target });
  return event;
}

const focused = () => (document.activeElement as HTMLElement).className;

afterEach(() => {
  document.body.innerHTML = '';
});

describe('popup menu keys', () => {
  it('moves through the enabled items, wrapping at both ends', () => {
    const element = menu();
    focusMenuItem(element, 'last');
    expect(focused()).toBe('e');
    const options = { onEscape: () => {} };
    expect(handleMenuKeydown(key(element, 'ArrowUp'), element, options)).toBe(true);
    expect(focused()).toBe('c');
    handleMenuKeydown(key(element, 'Tab', true), element, options);
    expect(focused()).toBe('a');
    handleMenuKeydown(key(element, 'ArrowUp'), element, options);
    handleMenuKeydown(key(element, 'Home'), element, options);
    expect(focused()).toBe('a');
    handleMenuKeydown(key(element, 'End'), element, options);
    expect(focused()).toBe('e');
  });

  it('wraps ArrowDown from the last item to the first', () => {
    const element = menu();
    focusMenuItem(element, 'last');
    const down = key(element, 'ArrowDown');
    expect(handleMenuKeydown(down, element, { onEscape: () => {} })).toBe(true);
    expect(down.defaultPrevented).toBe(true);
    expect(focused()).toBe('a');
  });

  it('steps from the menu itself, as a pointer opening leaves it, to the first or the last item', () => {
    for (const [name, expected] of [['ArrowDown', 'a'], ['Tab', 'a'], ['ArrowUp', 'e']] as const) {
      const element = menu();
      element.tabIndex = -1;
      element.focus();
      handleMenuKeydown(key(element, name), element, { onEscape: () => {} });
      expect(focused(), name).toBe(expected);
      element.remove();
    }
  });

  it('opens sub-pages, goes back and escapes', () => {
    const element = menu();
    const sub = element.querySelector<HTMLElement>('.c')!;
    const click = vi.fn();
    sub.addEventListener('click', click);
    sub.focus();
    const onEscape = vi.fn();
    const onBack = vi.fn();
    handleMenuKeydown(key(element, 'ArrowRight'), element, { onEscape, onBack });
    handleMenuKeydown(key(element, 'ArrowLeft'), element, { onEscape, onBack });
    handleMenuKeydown(key(element, 'Escape'), element, { onEscape });
    expect([click.mock.calls.length, onBack.mock.calls.length, onEscape.mock.calls.length]).toEqual([1, 1, 1]);
    expect(handleMenuKeydown(key(element, 'ArrowLeft'), element, { onEscape })).toBe(false);
    expect(handleMenuKeydown(key(element, 'x'), element, { onEscape })).toBe(false);
  });

  it('leaves keys typed into a field of the menu alone', () => {
    const element = menu();
    const input = element.querySelector<HTMLElement>('.e')!;
    input.focus();
    expect(handleMenuKeydown(key(input, 'ArrowDown'), element, { onEscape: () => {} })).toBe(false);
    expect(focused()).toBe('e');
  });

  it('takes the keys of a check box in the menu as of any item', () => {
    const element = menu();
    const box = Object.assign(document.createElement('input'), { type: 'checkbox' });
    element.append(box);
    box.focus();
    const onEscape = vi.fn();
    expect(handleMenuKeydown(key(box, 'Escape'), element, { onEscape })).toBe(true);
    expect(onEscape).toHaveBeenCalledTimes(1);
    expect(handleMenuKeydown(key(box, ' '), element, { onEscape })).toBe(false);
  });

  it('does nothing in a menu without items', () => {
    const element = document.createElement('div');
    expect(handleMenuKeydown(key(element, 'ArrowDown'), element, { onEscape: () => {} })).toBe(false);
  });
});

describe('rovingIndex', () => {
  it.each([
    ['ArrowRight', 0, 0, 'both', null],
    ['ArrowRight', 5, 3, 'both', 1],
    ['ArrowLeft', 5, 3, 'both', 2],
    ['ArrowRight', 2, 3, 'both', 0],
    ['ArrowUp', 0, 3, 'both', 2],
    ['Home', 2, 3, 'both', 0],
    ['End', 0, 3, 'both', 2],
    ['ArrowDown', 0, 3, 'horizontal', null],
    ['ArrowRight', 0, 3, 'vertical', null],
    ['ArrowDown', 0, 3, 'vertical', 1],
    ['Enter', 0, 3, 'both', null],
  ] as const)('%s from %i of %i (%s) gives %s', (name, current, count, orientation, expected) => {
    expect(rovingIndex(name, current, count, orientation)).toBe(expected);
  });
});
