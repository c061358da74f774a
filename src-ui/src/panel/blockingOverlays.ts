// Whether a view that forbids collapsing is shown, kept from the DOM's own mutation news. A query
// of the whole document costs tens of milliseconds under a long list, so it runs only when an
// added or removed subtree holds such a view, never for the lists' own changes (a keystroke in
// the search drawer, a row ticked off).
import { blockingOverlaySelector, hasBlockingOverlay } from '@/dock/overlays';

export interface BlockingOverlayWatch {
  /** True while a blocking view is in the document. */
  readonly blocked: boolean;
  stop(): void;
}

function holdsBlockingOverlay(node: Node): boolean {
  return node instanceof Element && (node.matches(blockingOverlaySelector) || node.querySelector(blockingOverlaySelector) !== null);
}

function touchesBlockingOverlay(records: readonly MutationRecord[]): boolean {
  for (const record of records) {
    for (const node of record.addedNodes) if (holdsBlockingOverlay(node)) return true;
    for (const node of record.removedNodes) if (holdsBlockingOverlay(node)) return true;
  }
  return false;
}

/** Watches the page's body; `onChange` hears each change of `blocked`. */
export function watchBlockingOverlays(page: Document, onChange: (blocked: boolean) => void): BlockingOverlayWatch {
  let blocked = hasBlockingOverlay(page);
  const observer = new MutationObserver((records) => {
    if (!touchesBlockingOverlay(records)) return;
    const now = hasBlockingOverlay(page);
    if (now === blocked) return;
    blocked = now;
    onChange(now);
  });
  observer.observe(page.body, { childList: true, subtree: true });
  return {
    get blocked() {
      return blocked;
    },
    stop: () => observer.disconnect(),
  };
}
