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

const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLowSurrogate = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

/**
 * The start of `text` within `limit` UTF-16 units, cut between two code points: a character
 * outside the Basic Multilingual Plane is kept whole or left out, never halved into a lone
 * surrogate, which the native side cannot store.
 */
export function cutText(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const splitsPair = limit > 0 && isHighSurrogate(text.charCodeAt(limit - 1)) && isLowSurrogate(text.charCodeAt(limit));
  return text.slice(0, splitsPair ? limit - 1 : limit);
}

// Characters that draw nothing by themselves: white space, format characters (zero-width space
// and joiners, the word joiner U+2060, U+FEFF) and combining marks, which need a base to draw on.
const drawsNothing = /^[\p{White_Space}\p{Cf}\p{M}]*$/u;

/** A title as typed, trimmed; "" when none of its characters draws anything (it would be a blank row). */
export function visibleTitle(text: string): string {
  const trimmed = text.trim();
  return drawsNothing.test(trimmed) ? '' : trimmed;
}
