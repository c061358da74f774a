// What the quick-add window needs from the panel's data: the tags, the natural-language switch and
// the theme. The panel sends them when the window's page has started and with every showing
// (`quickAddContextEvent`, in answer to its request and to "quick-add-reset"), so the window
// never reads the whole snapshot (megabytes with many to-dos) for a few tags.
import type { AppSnapshot, TagRecord } from '@/types/snapshot';
import type { QuickAddContext } from './form';

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

function readTags(value: unknown): TagRecord[] {
  if (!Array.isArray(value)) return [];
  return value.filter((tag): tag is TagRecord =>
    isRecord(tag) && typeof tag.id === 'string' && typeof tag.name === 'string');
}

export type SharedContext = Omit<QuickAddContext, 'recent'> & { themeId: string | null };

/** The part of a snapshot the quick-add window reads, as the panel sends it. */
export function quickAddContextOf(snapshot: Pick<AppSnapshot, 'tags' | 'settings'>) {
  const { enableNaturalLanguageInput, themeId } = snapshot.settings;
  return { tags: snapshot.tags, settings: { enableNaturalLanguageInput, themeId } };
}

/** Reads the panel's message into the window's context; anything else reads as none. */
export function readQuickAddContext(value: unknown): SharedContext {
  const settings = isRecord(value) && isRecord(value.settings) ? value.settings : {};
  return {
    tags: readTags(isRecord(value) ? value.tags : undefined),
    naturalLanguage: settings.enableNaturalLanguageInput !== false,
    themeId: typeof settings.themeId === 'string' && settings.themeId !== '' ? settings.themeId : null,
  };
}
