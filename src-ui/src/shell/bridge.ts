// The object the desktop shell injects into every page of the app origin before the page's own
// script runs. Its presence is what marks the page as running inside the shell.

/** "main" (the panel) or "quick-add". */
export type WindowLabel = 'main' | 'quick-add' | (string & {});

export type Unlisten = () => void;

export interface PinletShell {
  readonly label: WindowLabel;
  /** Whether the desktop composites, so that the window's transparent parts show what lies behind. */
  readonly composited: boolean;
  /**
   * Runs a program command (a name without a dot) or a permitted shell operation ("window.hide").
   * Rejects with the error text. A Uint8Array argument is passed as is.
   */
  invoke(command: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  /** To every window, the sender included. */
  emit(event: string, payload?: unknown): Promise<void>;
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
}

declare global {
  interface Window {
    __PINLET_SHELL__?: PinletShell;
  }
}

/** The injected bridge, or undefined in a plain browser. */
export function shellBridge(): PinletShell | undefined {
  return typeof window === 'undefined' ? undefined : window.__PINLET_SHELL__;
}

export type ResizeDirection =
  | 'North' | 'East' | 'South' | 'West' | 'NorthEast' | 'NorthWest' | 'SouthEast' | 'SouthWest';
