// Every destructive question goes through here. The native watcher would take the pointer leaving
// for the built-in dialog as the pointer leaving the panel and collapse it around the question,
// so the watcher is paused while the question is open.

/** Pauses (true) or resumes (false) the native watcher; the dock controller installs it. */
export type WatcherPause = (paused: boolean) => Promise<void>;

let pauseWatcher: WatcherPause | null = null;

/** Installs the pause the dock controller owns; returns the function that uninstalls it. */
export function installWatcherPause(pause: WatcherPause): () => void {
  pauseWatcher = pause;
  return () => {
    if (pauseWatcher === pause) pauseWatcher = null;
  };
}

async function setPaused(paused: boolean): Promise<void> {
  try {
    await pauseWatcher?.(paused);
  } catch {
    // A question must still be asked (and answered) when the watcher cannot be reached.
  }
}

/** The user's answer to `question` from the web view's built-in confirmation dialog. */
export async function confirmAction(question: string): Promise<boolean> {
  await setPaused(true);
  try {
    return window.confirm(question);
  } finally {
    await setPaused(false);
  }
}
