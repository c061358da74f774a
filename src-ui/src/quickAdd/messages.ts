// What the quick-add window and the panel say to each other over the shell's event bus.
import type { RepeatRule } from '@/types/snapshot';

/** Sent by the quick-add window to the panel. */
export const quickAddRequestEvent = 'quick-add-request';
/** The panel's answer, sent to the window labelled "quick-add". */
export const quickAddResultEvent = 'quick-add-result';
/** Sent by the native side to both windows after it showed the quick-add window. */
export const quickAddResetEvent = 'quick-add-reset';
/** The panel's answer to each showing and to the window's request: its tags and the settings the window follows. */
export const quickAddContextEvent = 'quick-add-context';
/** Sent by the quick-add window to the panel once its page has started. */
export const quickAddContextRequestEvent = 'quick-add-context-request';

/** What the composer, the quick-add window and templates ask for. */
export interface QuickAddRequest {
  requestId: string;
  title: string;
  /** Due text ("YYYY-MM-DDT00:00:00") or null. */
  dueDate: string | null;
  remindAt: string | null;
  priority: number;
  tagIds: string[];
  tagNames?: string[];
  repeatRule?: RepeatRule | null;
}

export interface QuickAddResult {
  requestId: string;
  ok: boolean;
  error?: string;
}
