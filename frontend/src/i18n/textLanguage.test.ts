import { describe, expect, it } from 'vitest';
import { textLanguage, type TextKey } from './textLanguage';
import { translations } from './translations';

describe('the language each text is written in', () => {
  const keys = Object.keys(translations.en) as TextKey[];

  it('marks every Turkish-table text left in English as English', () => {
    // Turkish casing turns English "i" into "İ", so an English text shown upper-case on a Turkish
    // page reads wrong unless it says it is English.
    const leftInEnglish = keys.filter(
      (key) =>
        translations.tr[key] === translations.en[key] &&
        /[a-z]/.test(translations.tr[key].replace(/\{\w+\}/g, '')),
    );
    expect(leftInEnglish).toContain('appTitle');
    for (const key of leftInEnglish) expect(textLanguage('tr', key), key).toBe('en');
  });

  it.each([
    ['tr', 'appTitle', 'en'],
    ['tr', 'morlix', 'en'],
    ['tr', 'nameLabel', 'tr'],
    ['tr', 'selectedBadge', 'tr'],
    ['fr', 'appTitle', 'fr'],
    ['en', 'appTitle', 'en'],
  ] as const)('in %s, %s is written in %s', (lang, key, written) => {
    expect(textLanguage(lang, key)).toBe(written);
  });
});
