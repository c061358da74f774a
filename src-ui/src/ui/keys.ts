/**
 * The key a keyboard event stands for, the same in every engine. WebKitGTK reports Shift+Tab (X's
 * ISO_Left_Tab) as the key "Unidentified" with the code "Tab"; every keyboard handler reads keys
 * through here, so that a trap or a menu sees that Tab too.
 */
export function keyOf(event: KeyboardEvent): string {
  if (event.key === 'Unidentified' && event.code === 'Tab') return 'Tab';
  return event.key;
}

/** The keys that open the focused item's menu: the Menu key and Shift+F10. */
export function opensMenu(event: KeyboardEvent): boolean {
  const key = keyOf(event);
  return key === 'ContextMenu' || (key === 'F10' && event.shiftKey);
}
