// Without a compositing manager the window's transparent parts show black. The root then
// carries a mark, and the stylesheet draws the window opaque in the theme's own colours.
import { shellBridge } from './bridge';

export const opaqueWindowClass = 'opaque-window';
export const compositedChangedEvent = 'shell:composited-changed';

/** Keeps the mark in step with the desktop; a plain browser always composites. */
export function markCompositing(root: HTMLElement = document.documentElement): void {
  const shell = shellBridge();
  if (!shell) return;
  const show = (composited: boolean) => root.classList.toggle(opaqueWindowClass, !composited);
  show(shell.composited);
  shell
    .listen(compositedChangedEvent, (payload) => show((payload as { composited?: unknown } | null)?.composited !== false))
    .catch(() => {
      // Without the event the mark keeps the state the page started with.
    });
}
