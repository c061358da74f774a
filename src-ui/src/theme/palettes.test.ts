// Every text and mark of the stylesheet against the ground it is drawn on, in each of the eight
// palettes, computed from the token blocks of the stylesheet itself.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { themeIds } from './themes';

type Rgba = [number, number, number, number];
type Tokens = Record<string, string>;

const styles = join(dirname(fileURLToPath(import.meta.url)), '../styles');
const stylesheet = (name: string) => readFileSync(join(styles, name), 'utf8');

/** The `name: value;` pairs of a block's body; `pattern` picks the names. */
function pairsOf(body: string, pattern: string): Tokens {
  return Object.fromEntries([...body.matchAll(new RegExp(`(${pattern})\\s*:\\s*([^;]+);`, 'g'))]
    .map(([, name = '', value = '']) => [name, value.trim()]));
}

/** The custom properties of the block whose selector list matches `selector`. */
function declarations(css: string, selector: RegExp): Tokens {
  const body = css.match(new RegExp(`${selector.source}[^{]*\\{([^}]*)\\}`))?.[1];
  if (body === undefined) throw new Error(`no block ${selector.source}`);
  return pairsOf(body, '--[\\w-]+');
}

/** The declarations of the rule whose selector is exactly `selector`. */
function rule(css: string, selector: string): Tokens {
  const start = css.indexOf(`\n${selector} {`);
  if (start < 0) throw new Error(`no rule ${selector}`);
  return pairsOf(css.slice(css.indexOf('{', start) + 1, css.indexOf('}', start)), '[\\w-]+');
}

const shared = declarations(stylesheet('tokens.css'), /:root/);
const themesCss = stylesheet('themes.css');
const fallback = declarations(themesCss, /:root,\s*:root\[data-theme='warm-order'\]/);
const paletteOf = (id: string): Tokens => ({
  ...shared,
  ...fallback,
  ...(id === 'warm-order' ? {} : declarations(themesCss, new RegExp(`:root\\[data-theme='${id}'\\]`))),
});

function hex(text: string): Rgba {
  const digits = text.slice(1);
  const full = digits.length <= 4 ? [...digits].map((d) => d + d).join('') : digits;
  const at = (i: number) => parseInt(full.slice(i, i + 2), 16);
  return [at(0), at(2), at(4), full.length === 8 ? at(6) / 255 : 1];
}

interface Share {
  colour: Rgba;
  share?: number;
}

/** Splits at the commas that are not inside parentheses. */
function splitArguments(text: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i += 1) {
    if (text[i] === '(') depth += 1;
    else if (text[i] === ')') depth -= 1;
    else if (text[i] === ',' && depth === 0) {
      parts.push(text.slice(start, i).trim());
      start = i + 1;
    }
  }
  return [...parts, text.slice(start).trim()];
}

/** A colour as the stylesheet writes it: #hex, transparent, var() or color-mix() in sRGB. */
function colour(text: string, tokens: Tokens): Rgba {
  const value = text.trim();
  if (value.startsWith('#')) return hex(value);
  if (value === 'transparent') return [0, 0, 0, 0];
  const [, name = '', fallbackValue] = value.match(/^var\((--[\w-]+)(?:,\s*(.+))?\)$/) ?? [];
  if (name) {
    const resolved = tokens[name] ?? fallbackValue;
    if (resolved === undefined) throw new Error(`no token ${name}`);
    return colour(resolved, tokens);
  }
  const mixed = value.match(/^color-mix\(in srgb,(.*)\)$/)?.[1];
  if (mixed !== undefined) {
    const [first, second] = splitArguments(mixed).map((part): Share => {
      const [, shade = '', percent] = part.match(/^(.*?)\s+([\d.]+)%$/) ?? [];
      return percent ? { colour: colour(shade, tokens), share: Number(percent) / 100 } : { colour: colour(part, tokens) };
    });
    if (!first || !second) throw new Error(`unreadable mix ${value}`);
    const p = first.share ?? 1 - (second.share ?? 0.5);
    const [r1, g1, b1, a1] = first.colour;
    const [r2, g2, b2, a2] = second.colour;
    // Premultiplied, as color-mix() mixes colours that carry an alpha.
    const alpha = a1 * p + a2 * (1 - p);
    const channel = (c1: number, c2: number) => (alpha === 0 ? 0 : (c1 * a1 * p + c2 * a2 * (1 - p)) / alpha);
    return [channel(r1, r2), channel(g1, g2), channel(b1, b2), alpha];
  }
  throw new Error(`unreadable colour ${value}`);
}

function over([r, g, b, a]: Rgba, [r0, g0, b0]: Rgba): Rgba {
  return [r * a + r0 * (1 - a), g * a + g0 * (1 - a), b * a + b0 * (1 - a), 1];
}

function luminance([r, g, b]: Rgba): number {
  const linear = (v: number) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

function contrast(a: Rgba, b: Rgba): number {
  const one = luminance(a);
  const other = luminance(b);
  return (Math.max(one, other) + 0.05) / (Math.min(one, other) + 0.05);
}

/** CIE L*a*b* of an opaque sRGB colour, for telling colours apart. */
function lab([r, g, b]: Rgba): [number, number, number] {
  const linear = (v: number) => ((v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
  const [lr, lg, lb] = [linear(r), linear(g), linear(b)];
  const f = (t: number) => (t > 216 / 24389 ? Math.cbrt(t) : (24389 / 27 * t + 16) / 116);
  const x = f((0.4124 * lr + 0.3576 * lg + 0.1805 * lb) / 0.95047);
  const y = f(0.2126 * lr + 0.7152 * lg + 0.0722 * lb);
  const z = f((0.0193 * lr + 0.1192 * lg + 0.9505 * lb) / 1.08883);
  return [116 * y - 16, 500 * (x - y), 200 * (y - z)];
}

/** Layers from the bottom up, each a colour of the stylesheet; the bottom one is opaque. */
function ground(layers: readonly string[], tokens: Tokens): Rgba {
  return layers.reduce<Rgba>((below, layer) => over(colour(layer, tokens), below), [255, 255, 255, 1]);
}

const mixIn = (token: string, percent: number) => `color-mix(in srgb, var(${token}) ${percent}%, transparent)`;
// The grounds text is drawn on, as the stylesheet layers them.
const grounds = {
  panel: ['var(--surface-panel)'],
  subtle: ['var(--surface-subtle)'],
  muted: ['var(--surface-muted)'],
  raised: ['var(--surface-raised)'],
  rowHover: ['var(--surface-panel)', mixIn('--text-primary', 4)],
  rowCursor: ['var(--surface-panel)', mixIn('--brand-primary', 8)],
  rowFocused: ['var(--surface-panel)', mixIn('--brand-primary', 12)],
  details: ['var(--bg-100)'],
  brandTint: ['var(--surface-panel)', mixIn('--brand-primary', 16)],
  choiceTint: ['color-mix(in srgb, var(--brand-primary) 14%, var(--surface-raised))'],
  undoDisc: ['color-mix(in srgb, var(--brand-primary) 18%, var(--surface-raised))'],
  switchTint: ['var(--surface-subtle)', mixIn('--brand-primary', 11)],
  railTab: ['color-mix(in srgb, var(--brand-primary) 20%, var(--surface-panel))'],
  dangerTint: ['color-mix(in srgb, var(--danger) 8%, var(--surface-raised))'],
  brand: ['var(--primary)'],
  brandHover: ['var(--primary-dark)'],
  sage: ['var(--sage)'],
  danger: ['var(--danger)'],
  saving: ['var(--surface-panel)', 'color-mix(in srgb, var(--text-primary) 88%, transparent)'],
  error: ['var(--surface-panel)', 'color-mix(in srgb, var(--status-danger) 92%, transparent)'],
} satisfies Record<string, readonly string[]>;
type Ground = keyof typeof grounds;

const rowGrounds: Ground[] = ['panel', 'rowHover', 'rowCursor', 'rowFocused'];
const quietGrounds: Ground[] = ['panel', 'subtle', 'muted', 'raised', 'details', ...rowGrounds];

interface Pair {
  what: string;
  ink: string;
  on: Ground[];
  min: number;
}

const pairs: Pair[] = [
  { what: 'titles and body text', ink: 'var(--text-primary)', on: [...quietGrounds, 'brandTint', 'choiceTint'], min: 4.5 },
  { what: 'a done title', ink: mixIn('--text-primary', 62), on: rowGrounds, min: 3 },
  { what: 'secondary text', ink: 'var(--secondary)', on: [...quietGrounds, 'choiceTint'], min: 3 },
  { what: 'muted text', ink: 'var(--muted)', on: quietGrounds.filter((name) => name !== 'muted'), min: 3 },
  { what: 'brand text and tabs on a tint', ink: 'var(--primary-dark)',
    on: ['panel', 'raised', 'subtle', 'details', 'brandTint', 'choiceTint', 'undoDisc'], min: 3 },
  { what: 'a switched-on title-bar icon', ink: 'var(--primary-dark)', on: ['switchTint'], min: 3 },
  { what: 'a rail tab', ink: 'color-mix(in srgb, var(--brand-primary) 55%, var(--text-primary))', on: ['railTab'], min: 3 },
  { what: 'text on the brand', ink: 'var(--brand-contrast)', on: ['brand', 'brandHover'], min: 3 },
  { what: 'a mark on a status disc', ink: 'var(--status-contrast)', on: ['sage', 'danger'], min: 3 },
  { what: 'the saving mark and the error line', ink: 'var(--status-contrast)', on: ['saving', 'error'], min: 3 },
  { what: 'danger text', ink: 'var(--danger)', on: ['raised', 'panel', 'dangerTint'], min: 3 },
  { what: 'success text', ink: 'var(--sage)', on: ['raised', 'panel'], min: 3 },
  { what: 'reminder text', ink: 'var(--status-reminder)', on: ['raised', 'panel'], min: 3 },
  ...(['high', 'medium', 'low'] as const).map((level) => (
    { what: `the ${level} priority mark`, ink: `var(--priority-${level})`, on: [...rowGrounds, 'raised'], min: 3 } satisfies Pair)),
];

// The tag palette and the default tag colour, as the tag manager offers them.
const tagColours = ['#E8734A', '#C98A32', '#5B8C5A', '#4D7FA8', '#7A68A6', '#B65F76', '#697483'];
const tagChip = rule(stylesheet('item.css'), '.tag-chips > .tag-chip');

describe.each(themeIds)('the %s palette', (themeId) => {
  const tokens = paletteOf(themeId);

  it.each(pairs)('reaches the contrast of $what', ({ ink, on, min }) => {
    const failing = on.flatMap((name) => {
      const base = ground(grounds[name], tokens);
      const ratio = contrast(over(colour(ink, tokens), base), base);
      return ratio < min ? [`${name} ${ratio.toFixed(2)}`] : [];
    });
    expect(failing).toEqual([]);
  });

  it('draws every tag chip readably in its own colour', () => {
    const failing = tagColours.flatMap((tagColour) => rowGrounds.flatMap((name) => {
      const own = { ...tokens, '--tag-color': tagColour };
      const base = over(colour(tagChip.background ?? '', own), ground(grounds[name], own));
      const ratio = contrast(over(colour(tagChip.color ?? '', own), base), base);
      return ratio < 3 ? [`${tagColour} on ${name} ${ratio.toFixed(2)}`] : [];
    }));
    expect(failing).toEqual([]);
  });

  it('tells the three priorities apart by colour', () => {
    const [high, medium, low] = (['high', 'medium', 'low'] as const)
      .map((level) => lab(over(colour(`var(--priority-${level})`, tokens), ground(grounds.panel, tokens))));
    const distance = ([l1, a1, b1]: number[] = [], [l2, a2, b2]: number[] = []) =>
      Math.hypot((l1 ?? 0) - (l2 ?? 0), (a1 ?? 0) - (a2 ?? 0), (b1 ?? 0) - (b2 ?? 0));
    expect(Math.min(distance(high, medium), distance(medium, low), distance(high, low))).toBeGreaterThanOrEqual(20);
  });
});
