// Names compared as the native side compares them: Unicode White_Space trimmed (the platform's
// trim differs on U+0085 and U+FEFF) and full, locale-free lower-casing.

const edgeWhiteSpace = /^\p{White_Space}+|\p{White_Space}+$/gu;

export function trimWhiteSpace(text: string): string {
  return text.replace(edgeWhiteSpace, '');
}

/** The form two names are compared in. */
export function nameKey(name: string): string {
  return trimWhiteSpace(name).toLowerCase();
}
