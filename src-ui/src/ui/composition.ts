/**
 * True when a key event belongs to an input method's composition: its Enter or Escape ends the
 * composition and must not submit, commit or close anything.
 */
export function isComposingEvent(event: KeyboardEvent): boolean {
  return event.isComposing || event.keyCode === 229;
}
