// Advanced reminders, snooze and dismiss.
import type { StoreContext } from './context';

export function useReminderActions(_ctx: StoreContext) {
  return {};
}
