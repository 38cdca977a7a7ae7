import type { TextTable } from './i18n/translations';
import { defaultChoice, isChoice, type FontStyleId, type ThemeId } from './job/jobContract';
import { THEME_LOOKS, letteringShadow, withAlpha } from './themeLooks';

/**
 * Card themes and lettering styles; the ids travel unchanged to the render service, whose contract lists
 * them (a test holds the records below and the contract together).
 */
export type { FontStyleId, ThemeId };

export const DEFAULT_THEME = defaultChoice('theme');
export const DEFAULT_FONT_STYLE = defaultChoice('font_style');

/** Icon names of the outline set used by the theme cards. */
export type ThemeIconName = 'sparkles' | 'flame' | 'zap';

export interface ThemeRecord {
  readonly id: ThemeId;
  readonly channelLabel: string;
  readonly nameKey: keyof TextTable;
  readonly badge: string;
  readonly descriptionKey: keyof TextTable;
  /** Border, text and background classes of the channel label. */
  readonly channelClass: string;
  readonly icon: ThemeIconName;
}

/** Display order, left to right. */
export const THEMES: readonly ThemeRecord[] = [
  {
    id: 'classic',
    channelLabel: 'CH-01',
    nameKey: 'themeClassicTitle',
    badge: '1997 RETRO',
    descriptionKey: 'themeClassicDesc',
    channelClass: 'border-blue-500 text-blue-700 dark:text-blue-400 bg-blue-500/10',
    icon: 'sparkles',
  },
  {
    id: 'gold',
    channelLabel: 'CH-02',
    nameKey: 'themeGoldTitle',
    badge: 'GEN-2 GOLD',
    descriptionKey: 'themeGoldDesc',
    channelClass: 'border-amber-500 text-amber-700 dark:text-amber-400 bg-amber-500/10',
    icon: 'flame',
  },
  {
    id: 'neon',
    channelLabel: 'CH-03',
    nameKey: 'themeNeonTitle',
    badge: 'SYNTHWAVE',
    descriptionKey: 'themeNeonDesc',
    channelClass: 'border-fuchsia-500 text-fuchsia-700 dark:text-fuchsia-400 bg-fuchsia-500/10',
    icon: 'zap',
  },
];

/** Inline styles of the preview stage; the stage stays dark in both colour schemes. */
export interface StageStyle {
  /** The stage's background and border. */
  readonly stage: Readonly<Record<string, string>>;
  /** The announced line's fill, and the outline and shadow its `stage-lettering` class reads. */
  readonly lettering: Readonly<Record<string, string>>;
}

/** Widths the preview draws below 40rem, where a theme's full outline would fill in its small letters. */
interface PhoneOutline {
  readonly outlinePx: number;
  readonly dropPx: number;
}
const PHONE_OUTLINES: Readonly<Partial<Record<ThemeId, PhoneOutline>>> = {
  classic: { outlinePx: 1.5, dropPx: 2 },
};

function stageStyleOf(theme: ThemeId): StageStyle {
  const look = THEME_LOOKS[theme];
  const phone = PHONE_OUTLINES[theme] ?? { outlinePx: look.outline.widthPx, dropPx: look.drop.offsetPx };
  return {
    stage: {
      backgroundColor: look.stage.colour,
      borderColor: withAlpha(look.stage.border, look.stage.borderAlpha),
    },
    lettering: {
      color: look.fill,
      '--lettering-outline': `${look.outline.widthPx}px ${look.outline.colour}`,
      '--lettering-shadow': letteringShadow(look, look.drop.offsetPx),
      '--lettering-outline-phone': `${phone.outlinePx}px ${look.outline.colour}`,
      '--lettering-shadow-phone': letteringShadow(look, phone.dropPx),
    },
  };
}

const STAGE_STYLES: Readonly<Record<ThemeId, StageStyle>> = {
  classic: stageStyleOf('classic'),
  gold: stageStyleOf('gold'),
  neon: stageStyleOf('neon'),
};

export function isThemeId(value: unknown): value is ThemeId {
  return isChoice('theme', value);
}

export function isFontStyleId(value: unknown): value is FontStyleId {
  return isChoice('font_style', value);
}

/** Any id outside the list gets the classic stage. */
export function stageStyleFor(theme: string): StageStyle {
  return STAGE_STYLES[isThemeId(theme) ? theme : 'classic'];
}

export interface FontStyleRecord {
  readonly id: FontStyleId;
  readonly labelKey: keyof TextTable;
  /**
   * Face, size and letter spacing of the announced line. The outlined faces stay at 20 px on phones too:
   * large text, whose outline keeps 3:1 against the stage.
   */
  readonly lineClass: string;
}

/** Display order, left to right. */
export const FONT_STYLES: readonly FontStyleRecord[] = [
  { id: 'solid', labelKey: 'fontSolid', lineClass: 'font-pokemon text-xl tracking-wider' },
  { id: 'hollow', labelKey: 'fontHollow', lineClass: 'font-hollow text-xl tracking-wider' },
  {
    id: 'arcade',
    labelKey: 'fontArcade',
    lineClass: 'font-arcade text-xs sm:text-sm leading-relaxed tracking-tighter',
  },
  { id: 'sans', labelKey: 'fontModern', lineClass: 'font-sans text-xl tracking-wide' },
];

/** Any id outside the list is drawn like `sans`. */
export function fontStyleFor(id: string): FontStyleRecord {
  const found = FONT_STYLES.find((style) => style.id === id);
  return found ?? (FONT_STYLES.find((style) => style.id === 'sans') as FontStyleRecord);
}

/**
 * The line the video announces: prefix, the trimmed name (or the default name) upper-cased without
 * locale rules, and "!". The name field has already applied the language's own casing.
 */
export function announcedLine(personName: string, t: Pick<TextTable, 'revealPrefix' | 'morlix'>): string {
  const trimmed = personName.trim();
  const name = (trimmed === '' ? t.morlix : trimmed).toUpperCase();
  return `${t.revealPrefix} ${name}!`;
}
