// Coalesced, single-flight saving of the snapshot: edits are debounced, one send runs at a time,
// and a send covers every edit made before it started.
import type { AppSnapshot } from '@/types/snapshot';
import { errorText } from '@/bridge/withTimeout';

export const defaultSaveDelayMs = 420;
export const savingIndicatorDelayMs = 300;
const saveRetryDelays = [500, 1_500, 5_000, 15_000, 30_000] as const;

/** The wait before the next attempt after so many failures in a row; the last wait repeats. */
function saveRetryDelay(failures: number): number {
  return saveRetryDelays[Math.min(failures, saveRetryDelays.length - 1)] as number;
}

export interface SavePipelineHooks {
  /** The live snapshot, sent as it stands when a send starts. */
  snapshot(): AppSnapshot;
  /**
   * Writes the snapshot as JSON before it returns (the bridge and local storage both do), so
   * that edits made while the answer is awaited cannot reach what is being sent. The text is
   * the one copy a save makes.
   */
  send(snapshot: AppSnapshot): Promise<unknown>;
  setSaving(saving: boolean): void;
  /** Called with the failure text, or "" after a success. */
  setError(text: string): void;
  /** Called when edits start waiting for storage (true) and once storage holds them all (false). */
  setUnsaved(unsaved: boolean): void;
}

type Timer = ReturnType<typeof setTimeout> | undefined;

export function createSavePipeline(hooks: SavePipelineHooks) {
  let revision = 0;
  let savedRevision = 0;
  let saveFailures = 0;
  // Until a snapshot came from storage nothing is sent: a save replaces all stored data.
  let snapshotLoaded = false;
  let debounceTimer: Timer;
  let retryTimer: Timer;
  let indicatorTimer: Timer;
  let running: Promise<void> | null = null;
  let hold: { gate: Promise<void>; release: () => void; holders: number } | null = null;

  let reportedUnsaved = false;

  const hasUnsavedChanges = (): boolean => revision > savedRevision;

  function reportUnsaved(): void {
    if (hasUnsavedChanges() === reportedUnsaved) return;
    reportedUnsaved = !reportedUnsaved;
    hooks.setUnsaved(reportedUnsaved);
  }

  function cancel(timer: Timer): undefined {
    clearTimeout(timer);
    return undefined;
  }

  function scheduleRetry(): void {
    if (!hasUnsavedChanges()) return;
    retryTimer = cancel(retryTimer);
    retryTimer = setTimeout(() => void run(), saveRetryDelay(saveFailures));
    saveFailures += 1;
  }

  async function sendUntilCurrent(): Promise<void> {
    indicatorTimer = cancel(indicatorTimer);
    indicatorTimer = setTimeout(() => hooks.setSaving(true), savingIndicatorDelayMs);
    try {
      while (savedRevision < revision) {
        const covered = revision;
        try {
          await hooks.send(hooks.snapshot());
        } catch (error) {
          hooks.setError(errorText(error));
          scheduleRetry();
          return;
        }
        savedRevision = covered;
        reportUnsaved();
        saveFailures = 0;
        retryTimer = cancel(retryTimer);
        hooks.setError('');
      }
    } finally {
      indicatorTimer = cancel(indicatorTimer);
      hooks.setSaving(false);
    }
  }

  /** Joins the running loop, or starts one once no hold is in place. */
  function run(): Promise<void> {
    if (running) return running;
    if (hold) return hold.gate.then(run);
    running = sendUntilCurrent().finally(() => {
      running = null;
    });
    return running;
  }

  function scheduleSave(delay: number = defaultSaveDelayMs): void {
    if (!snapshotLoaded) return;
    revision += 1;
    reportUnsaved();
    debounceTimer = cancel(debounceTimer);
    retryTimer = cancel(retryTimer);
    debounceTimer = setTimeout(() => {
      debounceTimer = undefined;
      void run();
    }, delay);
  }

  async function saveNow(): Promise<void> {
    if (!snapshotLoaded) return;
    revision += 1;
    reportUnsaved();
    debounceTimer = cancel(debounceTimer);
    await run();
  }

  /** True when nothing is left unsaved. */
  async function flush(): Promise<boolean> {
    if (hasUnsavedChanges()) {
      debounceTimer = cancel(debounceTimer);
      await run();
    }
    return !hasUnsavedChanges();
  }

  /** Keeps any send from starting until the returned release is called. */
  function holdSends(): () => void {
    if (!hold) {
      let release = (): void => {};
      const gate = new Promise<void>((resolve) => {
        release = resolve;
      });
      hold = { gate, release, holders: 0 };
    }
    const current = hold;
    current.holders += 1;
    let released = false;
    return () => {
      if (released) return;
      released = true;
      current.holders -= 1;
      if (current.holders === 0 && hold === current) {
        hold = null;
        current.release();
      }
    };
  }

  function markLoaded(): void {
    snapshotLoaded = true;
  }

  return { scheduleSave, saveNow, flush, holdSends, markLoaded, hasUnsavedChanges };
}
