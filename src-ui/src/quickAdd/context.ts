// What the quick-add window reads from the native side each time it is shown: the tags, the
// natural-language switch and the theme. It has no store; a failed read leaves an empty context.
import { loadSnapshot } from '@/bridge/native';
import type { TagRecord } from '@/types/snapshot';
import type { QuickAddContext } from './form';
import { readRecent } from './recent';

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

function readTags(value: unknown): TagRecord[] {
  if (!Array.isArray(value)) return [];
  return value.filter((tag): tag is TagRecord =>
    isRecord(tag) && typeof tag.id === 'string' && typeof tag.name === 'string');
}

export interface LoadedContext extends QuickAddContext {
  themeId: string | null;
}

export async function loadQuickAddContext(): Promise<LoadedContext> {
  const snapshot = await loadSnapshot().catch(() => null);
  const settings = isRecord(snapshot) && isRecord(snapshot.settings) ? snapshot.settings : {};
  return {
    tags: readTags(isRecord(snapshot) ? snapshot.tags : undefined),
    naturalLanguage: settings.enableNaturalLanguageInput !== false,
    themeId: typeof settings.themeId === 'string' && settings.themeId !== '' ? settings.themeId : null,
    recent: readRecent(),
  };
}
