// The eight panel themes. The stylesheet keys each palette on the root's `data-theme`.

export interface PanelTheme {
  id: string;
  name: string;
  description: string;
  /** Panel surface, brand colour, one more sample. */
  swatches: readonly [string, string, string];
}

export const panelThemes: readonly PanelTheme[] = [
  { id: 'warm-order', name: '暖白秩序', description: '暖白纸面与清晰橙色强调', swatches: ['#fbfaf7', '#e8734a', '#5b8c5a'] },
  { id: 'paper-companion', name: '纸感陪伴', description: '克制的和纸质感与茶褐强调', swatches: ['#f7f4ee', '#8b7355', '#7a8470'] },
  { id: 'modern-warm', name: '现代暖调', description: '柔和桃杏色，轻盈且亲近', swatches: ['#fbf6f1', '#e8a07a', '#8b9e7a'] },
  { id: 'matcha-calm', name: '抹茶清宁', description: '低饱和抹茶与温润米色纸面', swatches: ['#f6f3ec', '#7a9a6a', '#c4a574'] },
  { id: 'honey-apricot', name: '蜜糖杏', description: '蜜糖杏橙，暖而轻快', swatches: ['#fbf6ee', '#e59a4f', '#3a3228'] },
  { id: 'caramel-latte', name: '焦糖拿铁', description: '焦糖咖啡，醇厚安定', swatches: ['#f6f1ea', '#a9744f', '#332c24'] },
  { id: 'rose-mist', name: '玫瑰晨雾', description: '玫瑰豆沙，温柔软雾', swatches: ['#faf3f1', '#cf8f91', '#3a2f2d'] },
  { id: 'butter-chestnut', name: '奶油栗', description: '奶油金黄，明亮温暖', swatches: ['#fbf7ec', '#d3a23f', '#3a3427'] },
];

export const themeIds: readonly string[] = panelThemes.map((theme) => theme.id);
export const defaultThemeId = 'warm-order';
export const themeStorageKey = 'pinlet-theme';

export function normalizeThemeId(value: unknown): string {
  return typeof value === 'string' && themeIds.includes(value) ? value : defaultThemeId;
}

/** The theme the pages last showed, as both windows remember it; the default when none is. */
export function rememberedThemeId(): string {
  try {
    return normalizeThemeId(localStorage.getItem(themeStorageKey));
  } catch {
    return defaultThemeId;
  }
}

/** Shows the theme at once; with `persist`, remembers it for the other window too. */
export function applyTheme(themeId: unknown, persist = true): string {
  const id = normalizeThemeId(themeId);
  document.documentElement.dataset.theme = id;
  if (persist) {
    try {
      localStorage.setItem(themeStorageKey, id);
    } catch {
      // Storage may be unavailable; the theme is shown all the same.
    }
  }
  return id;
}
