// A right-click that lands on an open item menu opens the menu of the item under it instead:
// the menu floats over the list, so without this the user could not reach the row beneath.

export function createItemMenuForwarding(openMenuId: () => string | null) {
  function itemUnder(x: number, y: number, skipId: string): HTMLElement | null {
    const menus = [...document.querySelectorAll<HTMLElement>('.item-menu')];
    const visibility = menus.map((menu) => menu.style.visibility);
    menus.forEach((menu) => (menu.style.visibility = 'hidden'));
    try {
      for (const element of document.elementsFromPoint(x, y)) {
        const item = element.closest<HTMLElement>('.todo-item[data-todo-id]');
        if (item && item.dataset.todoId !== skipId) return item;
      }
      return null;
    } finally {
      menus.forEach((menu, i) => (menu.style.visibility = visibility[i] ?? ''));
    }
  }

  return function forwardItemMenuContextMenu(event: MouseEvent): void {
    const openId = openMenuId();
    const target = event.target as Element | null;
    if (!openId || !target?.closest?.('.item-menu') || typeof document.elementsFromPoint !== 'function') return;
    const item = itemUnder(event.clientX, event.clientY, openId);
    if (!item) return;
    event.preventDefault();
    event.stopPropagation();
    item.dispatchEvent(
      new MouseEvent('contextmenu', {
        bubbles: true,
        cancelable: true,
        clientX: event.clientX,
        clientY: event.clientY,
        screenX: event.screenX,
        screenY: event.screenY,
        button: 2,
        buttons: 2,
      }),
    );
  };
}
