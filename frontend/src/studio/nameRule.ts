import type { LanguageId } from '../i18n/translations';

const CASING_LOCALE: Readonly<Record<LanguageId, string>> = { tr: 'tr-TR', en: 'en', fr: 'fr' };

/**
 * The name field upper-cases as typed, by the studio's language rather than the browser's: the
 * video is made in that language, so a Turkish studio keeps its dotted and dotless i apart and an
 * English one does not, whatever locale the browser itself runs in.
 */
export function applyNameRule(value: string, lang: LanguageId): string {
  return value.toLocaleUpperCase(CASING_LOCALE[lang]);
}
