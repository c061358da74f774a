// What the quick-add window needs from the panel's data: the tags, the natural-language switch and
// the theme. Its page reads them from the stored snapshot once, when it starts; after that the
// panel sends them with every showing (`quickAddContextEvent`, in answer to "quick-add-reset"),
// so a showing never reads the whole snapshot (megabytes with many to-dos) for a few tags.
import { loadSnapshot } from '@/bridge/native';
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

/** Reads a snapshot, or the panel's message, into the window's context; anything else reads as none. */
export function readQuickAddContext(value: unknown): SharedContext {
  const settings = isRecord(value) && isRecord(value.settings) ? value.settings : {};
  return {
    tags: readTags(isRecord(value) ? value.tags : undefined),
    naturalLanguage: settings.enableNaturalLanguageInput !== false,
    themeId: typeof settings.themeId === 'string' && settings.themeId !== '' ? settings.themeId : null,
  };
}

/** The context from the stored snapshot; a failed read counts as no snapshot. */
export async function loadQuickAddContext(): Promise<SharedContext> {
  return readQuickAddContext(await loadSnapshot().catch(() => null));
}
