import type { LanguageId } from '../i18n/translations';

const CASING_LOCALE: Readonly<Record<LanguageId, string>> = { tr: 'tr-TR', en: 'en', fr: 'fr' };

// Letters no other language of the studio writes: a name holding one is a Turkish name, whose
// dotted and dotless i must keep apart in any studio.
const TURKISH_ONLY = /[ğĞşŞıİ]/u;

/**
 * The language whose rules case the name: Turkish for a name only Turkish writes, else the studio's
 * own (the video is made in it), never the browser's locale.
 */
export function nameCasingLanguage(value: string, lang: LanguageId): LanguageId {
  return TURKISH_ONLY.test(value) ? 'tr' : lang;
}

/** The name as announced, shown and saved: upper-cased by its casing language, untrimmed. */
export function applyNameRule(value: string, lang: LanguageId): string {
  return value.toLocaleUpperCase(CASING_LOCALE[nameCasingLanguage(value, lang)]);
}

/** Lower-cased by the same language, so "ÇİĞDEM" gives "çiğdem" and not an i with a combining dot. */
export function lowerByNameRule(value: string, lang: LanguageId): string {
  return value.toLocaleLowerCase(CASING_LOCALE[nameCasingLanguage(value, lang)]);
}
