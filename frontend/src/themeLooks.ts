import looks from '../../render/compose/data/theme_looks.json';
import type { ThemeId } from './job/jobContract';

/**
 * One theme's lettering and stage colours, shared with the video: the render service generates its
 * C++ tables from the same file, so the preview and the video cannot drift apart.
 */
export interface ThemeLook {
  readonly fill: string;
  readonly outline: { readonly colour: string; readonly widthPx: number };
  /** A hard shadow straight down; an offset of 0 draws none. */
  readonly drop: { readonly colour: string; readonly offsetPx: number };
  /** A soft glow; a blur or alpha of 0 draws none. */
  readonly glow: { readonly colour: string; readonly blurPx: number; readonly alpha: number };
  readonly stage: { readonly colour: string; readonly border: string; readonly borderAlpha: number };
}

// A theme of the contract without a look in the file fails to compile.
export const THEME_LOOKS: Readonly<Record<ThemeId, ThemeLook>> = looks;

/** `#rrggbb` at an opacity, as a CSS colour. */
export function withAlpha(hex: string, alpha: number): string {
  const channels = [1, 3, 5].map((at) => Number.parseInt(hex.slice(at, at + 2), 16));
  return `rgb(${channels.join(' ')} / ${alpha})`;
}

/** The CSS `text-shadow` of a look, with the drop's offset given separately (phones thin it out). */
export function letteringShadow(look: ThemeLook, dropPx: number): string {
  const shadows: string[] = [];
  if (dropPx > 0) shadows.push(`0 ${dropPx}px ${look.drop.colour}`);
  if (look.glow.blurPx > 0 && look.glow.alpha > 0)
    shadows.push(`0 0 ${look.glow.blurPx}px ${withAlpha(look.glow.colour, look.glow.alpha)}`);
  return shadows.length > 0 ? shadows.join(', ') : 'none';
}
