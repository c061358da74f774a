import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyTheme, normalizeThemeId, themeIds, themeStorageKey } from './themes';

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('themes', () => {
  it.each([null, undefined, '', 'Rose-Mist', 'unknown', 3])('normalizes %j to the default', (value) => {
    expect(normalizeThemeId(value)).toBe('warm-order');
  });

  it('offers eight distinct themes and keeps each id', () => {
    expect(new Set(themeIds).size).toBe(8);
    for (const id of themeIds) expect(normalizeThemeId(id)).toBe(id);
  });

  it('shows the theme and remembers it only when asked', () => {
    expect(applyTheme('matcha-calm', false)).toBe('matcha-calm');
    expect(document.documentElement.dataset.theme).toBe('matcha-calm');
    expect(localStorage.getItem(themeStorageKey)).toBeNull();
    applyTheme('bogus');
    expect(document.documentElement.dataset.theme).toBe('warm-order');
    expect(localStorage.getItem(themeStorageKey)).toBe('warm-order');
  });

  it('still shows the theme when storage refuses the write', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(applyTheme('rose-mist')).toBe('rose-mist');
    expect(document.documentElement.dataset.theme).toBe('rose-mist');
  });
});
