// Notes, tags, templates, quick-add presets and saved filters.
import type { StoreContext } from './context';

export function useNoteActions(_ctx: StoreContext) {
  return {};
}
