import { ref, type Ref } from 'vue';

/** Overlays opened by key; at most one of them is open at a time. */
export const overlayKeys = [
  'archive', 'trash', 'search', 'reminders', 'tags', 'unplanned', 'settings', 'notes', 'templates',
] as const;
export type OverlayKey = (typeof overlayKeys)[number];

const memberOfKey = {
  archive: 'archiveOpen',
  trash: 'trashOpen',
  search: 'searchOpen',
  reminders: 'reminderCenterOpen',
  tags: 'tagManagerOpen',
  unplanned: 'unplannedOpen',
  settings: 'settingsOpen',
  notes: 'noteNavigatorOpen',
  templates: 'templateManagerOpen',
} as const satisfies Record<OverlayKey, string>;

type KeyedMember = (typeof memberOfKey)[OverlayKey];

export type OverlayState = Record<KeyedMember | 'appMenuOpen' | 'addMenuOpen', Ref<boolean>> & {
  openTodoMenuId: Ref<string | null>;
};

export function createOverlayState(): OverlayState {
  const keyed = Object.fromEntries(
    overlayKeys.map((key) => [memberOfKey[key], ref(false)]),
  ) as Record<KeyedMember, Ref<boolean>>;
  return { ...keyed, appMenuOpen: ref(false), addMenuOpen: ref(false), openTodoMenuId: ref(null) };
}

export function createOverlayActions(state: OverlayState) {
  /** Opens exactly `key` (or nothing) and closes the menus. */
  function closeGlobalOverlays(key?: OverlayKey): void {
    for (const each of overlayKeys) state[memberOfKey[each]].value = each === key;
    state.appMenuOpen.value = false;
    state.addMenuOpen.value = false;
    state.openTodoMenuId.value = null;
  }
  function openGlobalOverlay(key: OverlayKey): void {
    closeGlobalOverlays(key);
  }
  return { closeGlobalOverlays, openGlobalOverlay };
}
