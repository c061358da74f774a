/** The small quick-add window loads the same page with `?quick-add=1`. */
export function isQuickAddPage(search: string = window.location.search): boolean {
  return new URLSearchParams(search).get('quick-add') === '1';
}
