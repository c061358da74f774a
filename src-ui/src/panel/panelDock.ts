/**
 * What the panel asks of the dock controller. Results may be promises; the panel waits for
 * `expand` and `resetLayout` and lets the rest run.
 */
export interface PanelDock {
  expand(): unknown;
  setUiBlocked(blocked: boolean): unknown;
  setAutoCollapse(on: boolean): unknown;
  resetLayout(): unknown;
  setEditingBlocked(blocked: boolean): unknown;
  pointerEntered(): unknown;
  pointerLeft(): unknown;
  setInteractionBlocked(blocked: boolean): unknown;
  dispose(): void;
}

/** Runs a dock call; the controller reports nothing to the user, so failures end quietly. */
export async function dockCall(run: () => unknown): Promise<void> {
  try {
    await run();
  } catch {
    // Docking is best effort; the panel works on without it.
  }
}
