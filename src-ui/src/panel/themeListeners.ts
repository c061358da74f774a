// Follows a theme chosen in the other window: through shared local storage, and inside the
// shell through the theme broadcast.
import { listenShellEvent, themeChangedEvent } from '@/bridge/native';
import { themeStorageKey } from '@/theme/themes';

export interface ThemeTarget {
  applyExternalTheme(themeId: unknown): boolean;
}

/** Starts both listeners; the returned function stops them. */
export function listenForThemeChanges(store: ThemeTarget): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.key === themeStorageKey && event.newValue) store.applyExternalTheme(event.newValue);
  };
  window.addEventListener('storage', onStorage);

  let stopped = false;
  let unlisten: (() => void) | undefined;
  listenShellEvent(themeChangedEvent, (payload) => {
    store.applyExternalTheme((payload as { themeId?: unknown } | null)?.themeId);
  }).then(
    (stop) => {
      if (stopped) stop();
      else unlisten = stop;
    },
    () => {},
  );

  return () => {
    stopped = true;
    window.removeEventListener('storage', onStorage);
    unlisten?.();
  };
}
