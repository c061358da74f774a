// Every destructive question goes through here, and the panel asks it in its own modal dialog
// (`ConfirmDialog`). The native watcher would take a pointer that leaves the panel while the
// question is open as leaving for good and collapse it around the question, so the watcher is
// paused until the answer.
import { shallowRef, type ShallowRef } from 'vue';

/** Pauses (true) or resumes (false) the native watcher; the dock controller installs it. */
export type WatcherPause = (paused: boolean) => Promise<void>;

export interface Question {
  /** Tells one question from the next. */
  readonly id: number;
  readonly text: string;
  answer(confirmed: boolean): void;
}

let pauseWatcher: WatcherPause | null = null;
let questionsAsked = 0;
const asked = shallowRef<Question | null>(null);

/** The question waiting for its answer, shown by the confirmation dialog. */
export const openQuestion: Readonly<ShallowRef<Question | null>> = asked;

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

function ask(text: string): Promise<boolean> {
  return new Promise((resolve) => {
    // One question at a time: one still open when another comes counts as declined.
    asked.value?.answer(false);
    questionsAsked += 1;
    const question: Question = {
      id: questionsAsked,
      text,
      answer(confirmed) {
        if (asked.value === question) asked.value = null;
        resolve(confirmed);
      },
    };
    asked.value = question;
  });
}

/** The user's answer to `question`: true when confirmed. */
export async function confirmAction(question: string): Promise<boolean> {
  await setPaused(true);
  try {
    return await ask(question);
  } finally {
    await setPaused(false);
  }
}
