// What the quick-add window and the panel say to each other over the shell's event bus.
export type { QuickAddRequest } from '@/store/todos';

/** Sent by the quick-add window to the panel. */
export const quickAddRequestEvent = 'quick-add-request';
/** The panel's answer, sent to the window labelled "quick-add". */
export const quickAddResultEvent = 'quick-add-result';

export interface QuickAddResult {
  requestId: string;
  ok: boolean;
  error?: string;
}
