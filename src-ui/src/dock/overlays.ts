// Which open views of the panel forbid collapsing it. The panel itself closes every overlay when
// it collapses; the kind and closes-on-collapse columns only describe the entries.

export type OverlayKind = 'modal' | 'drawer' | 'transient' | 'passive';

export interface OverlayEntry {
  id: string;
  selector: string;
  kind: OverlayKind;
  blocksAutoCollapse: boolean;
  closesOnCollapse: boolean;
}

const modal = (id: string, selector: string): OverlayEntry =>
  ({ id, selector, kind: 'modal', blocksAutoCollapse: true, closesOnCollapse: true });
const drawer = (id: string, selector: string): OverlayEntry =>
  ({ id, selector, kind: 'drawer', blocksAutoCollapse: false, closesOnCollapse: true });

export const overlayRegistry: readonly OverlayEntry[] = [
  modal('settings', '.dialog-backdrop'),
  modal('onboarding', '.onboarding-backdrop'),
  modal('week-report', '.week-report-overlay'),
  modal('note-create', '.note-create-backdrop'),
  modal('note-rename', '.note-rename-backdrop'),
  modal('archive-detail', '.archive-detail-backdrop'),
  modal('todo-notes', '.notes-editor-backdrop'),
  modal('confirm', '.confirm-backdrop'),
  drawer('archive', '.archive-drawer'),
  drawer('trash', '.trash-drawer'),
  drawer('search', '.search-drawer'),
  drawer('reminders', '.reminder-center'),
  drawer('tags', '.tag-manager-drawer'),
  drawer('unplanned', '.unplanned-drawer'),
  drawer('note-navigator', '.note-navigator'),
  { id: 'popup', selector: '.popup', kind: 'transient', blocksAutoCollapse: false, closesOnCollapse: true },
  { id: 'celebration', selector: '.celebration', kind: 'passive', blocksAutoCollapse: false, closesOnCollapse: false },
];

export const blockingOverlaySelector = overlayRegistry
  .filter((entry) => entry.blocksAutoCollapse)
  .map((entry) => entry.selector)
  .join(',');

/**
 * The modal views: the registry's, and the advanced-reminder dialog, which is modal without
 * forbidding a collapse. While one shows, the panel's global keys wait: they would act behind
 * it and take the focus out of it.
 */
const modalViewSelector = [
  ...overlayRegistry.filter((entry) => entry.kind === 'modal').map((entry) => entry.selector),
  '.advanced-reminder-backdrop',
].join(',');

/** The modal view shown, or null. */
export function modalView(root: Document = document): HTMLElement | null {
  return root.querySelector<HTMLElement>(modalViewSelector);
}

export function hasModalView(root: Document = document): boolean {
  return modalView(root) !== null;
}

/** True while a view that forbids collapsing is shown in `root`. */
export function hasBlockingOverlay(root: Document = document): boolean {
  return blockingOverlaySelector !== '' && root.querySelector(blockingOverlaySelector) !== null;
}
