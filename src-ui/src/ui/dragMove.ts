/**
 * Starts a drag that moves the item `id` within the page. WebKitGTK starts no drag at all when
 * dragstart leaves the data empty, so every draggable puts its id there and allows a move.
 */
export function startMoveDrag(event: DragEvent, id: string): void {
  if (!event.dataTransfer) return;
  event.dataTransfer.setData('text/plain', id);
  event.dataTransfer.effectAllowed = 'move';
}
