import type { LanguageId } from '../i18n/translations';

/** The name field upper-cases as typed; Turkish keeps its dotted and dotless i apart. */
export function applyNameRule(value: string, lang: LanguageId): string {
  return lang === 'tr' ? value.toLocaleUpperCase('tr-TR') : value.toLocaleUpperCase();
}
