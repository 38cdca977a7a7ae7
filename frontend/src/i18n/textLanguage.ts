import { createContext } from 'preact';
import type { LanguageId, TextTable } from './translations';

export type TextKey = keyof TextTable;

/**
 * Texts a table leaves in another language: the Turkish studio keeps its English name and a few
 * English captions. Shown inside that table's page they carry their own language, so upper-casing
 * ("WHO IS", not "WHO İS") and speech follow the language the words are written in.
 */
const BORROWED: Readonly<Record<LanguageId, Partial<Record<TextKey, LanguageId>>>> = {
  tr: {
    appTitle: 'en',
    morlix: 'en',
    progressTitle: 'en',
    footerText: 'en',
    highlightAi: 'en',
    highlight1080p: 'en',
    themeNeonTitle: 'en',
    fontAnime: 'en',
    fontSolid: 'en',
    fontHollow: 'en',
    fontArcade: 'en',
    fontModern: 'en',
    shareTitle: 'en',
    shareText: 'en',
  },
  en: {},
  fr: {},
};

/** The language a text of `lang`'s table is written in. */
export function textLanguage(lang: LanguageId, key: TextKey): LanguageId {
  return BORROWED[lang][key] ?? lang;
}

/** The studio's active language, for the few texts that must say when they are written in another. */
export const StudioLanguage = createContext<LanguageId>('en');
