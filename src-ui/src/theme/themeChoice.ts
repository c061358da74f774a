// The theme a switcher shows and sets. The panel goes through its store (which saves and tells the
// quick-add window); the quick-add window has no store, so it applies the theme and tells the
// panel, which keeps it.
import { computed, onScopeDispose, ref, type Ref } from 'vue';
import { broadcastThemeChange } from '@/bridge/native';
import { isQuickAddPage } from '@/page';
import { useAppStore } from '@/store/app';
import { applyTheme, normalizeThemeId } from './themes';

export interface ThemeChoice {
  current: Readonly<Ref<string>>;
  choose(themeId: string): void;
  /** The panel folded to its strip; never in the quick-add window. */
  collapsed: Readonly<Ref<boolean>>;
}

/** The theme on the root element, followed while the calling scope lives. */
function shownTheme(): Readonly<Ref<string>> {
  const root = document.documentElement;
  const current = ref(normalizeThemeId(root.dataset.theme));
  const observer = new MutationObserver(() => {
    current.value = normalizeThemeId(root.dataset.theme);
  });
  observer.observe(root, { attributes: true, attributeFilter: ['data-theme'] });
  onScopeDispose(() => observer.disconnect());
  return current;
}

export function useThemeChoice(): ThemeChoice {
  if (isQuickAddPage()) {
    return {
      current: shownTheme(),
      choose(themeId) {
        broadcastThemeChange(applyTheme(themeId)).catch(() => {});
      },
      collapsed: ref(false),
    };
  }
  const store = useAppStore();
  return {
    current: computed(() => store.effectiveThemeId),
    choose: (themeId) => store.setTheme(themeId),
    collapsed: computed(() => store.settings.isCollapsed === true),
  };
}
