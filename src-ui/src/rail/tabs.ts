// What the side rail shows: the to-do tab, up to seven note tabs and the count of hidden notes.
import type { CategoryRecord } from '@/types/snapshot';

/** What the panel opens after expanding for a rail action; none only expands. */
export type RailExpandKind = 'add' | 'archive' | 'reminders' | 'notes';

export const maxNoteTabs = 7;
const maxLabelCharacters = 4;

export interface NoteTabs {
  shown: CategoryRecord[];
  hiddenCount: number;
}

/** The first seven notes; an active note beyond them takes the seventh place. */
export function visibleNoteTabs(notes: readonly CategoryRecord[], activeId: string | null | undefined): NoteTabs {
  const shown = notes.slice(0, maxNoteTabs);
  const active = notes.find((note) => note.id === activeId);
  if (active && !shown.includes(active)) shown[maxNoteTabs - 1] = active;
  return { shown, hiddenCount: notes.length - shown.length };
}

export interface TabLabel {
  text: string;
  long: boolean;
}

/** The trimmed title, cut to four characters (code points) and "..." when longer. */
export function tabLabel(title: string): TabLabel {
  const characters = [...title.trim()];
  if (characters.length <= maxLabelCharacters) return { text: characters.join(''), long: false };
  return { text: `${characters.slice(0, maxLabelCharacters).join('')}...`, long: true };
}

/** The reminder badge: the count, or "9+" above nine. */
export function badgeText(count: number): string {
  return count > 9 ? '9+' : String(count);
}
