import type { LanguageId } from '../i18n/translations';
import { NAME_MAX_CODE_POINTS } from '../job/jobContract';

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

/** The announced name: what was typed (already upper-cased, untrimmed), or the default name when blank. */
export function announcedName(personName: string, defaultName: string): string {
  return personName.trim() !== '' ? personName : defaultName;
}

/** How long a name is as the service counts it: code points of the upper-cased name it receives. */
export function nameLength(value: string, lang: LanguageId): number {
  return [...applyNameRule(value, lang)].length;
}

/**
 * What the name field keeps after an edit that may have gone past the limit: like a field's own length
 * limit, the text just typed or pasted (before the caret) is cut short, never what was there before, and
 * never between the two halves of a surrogate pair. The limit counts the upper-cased name, so a "ß" that
 * the service receives as "SS" counts twice.
 */
export function fitName(
  value: string,
  caret: number,
  lang: LanguageId,
): { readonly value: string; readonly caret: number } {
  if (nameLength(value, lang) <= NAME_MAX_CODE_POINTS) return { value, caret };
  const after = value.slice(caret);
  let before = '';
  for (const char of value.slice(0, caret)) {
    if (nameLength(before + char + after, lang) > NAME_MAX_CODE_POINTS) break;
    before += char;
  }
  // Only an edit that leaves the text after the caret too long on its own comes here: it keeps its start.
  if (nameLength(before + after, lang) > NAME_MAX_CODE_POINTS) {
    let kept = '';
    for (const char of value) {
      if (nameLength(kept + char, lang) > NAME_MAX_CODE_POINTS) break;
      kept += char;
    }
    return { value: kept, caret: Math.min(caret, kept.length) };
  }
  return { value: before + after, caret: before.length };
}
