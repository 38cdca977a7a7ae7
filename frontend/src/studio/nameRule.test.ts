import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyNameRule } from './nameRule';

describe('the name rule', () => {
  it.each([
    { typed: 'istanbul', lang: 'tr', shown: 'İSTANBUL' },
    { typed: 'istanbul', lang: 'en', shown: 'ISTANBUL' },
    { typed: 'istanbul', lang: 'fr', shown: 'ISTANBUL' },
    { typed: 'ılık', lang: 'tr', shown: 'ILIK' },
    { typed: 'şimşek', lang: 'tr', shown: 'ŞİMŞEK' },
    { typed: '  ash  ', lang: 'en', shown: '  ASH  ' },
    { typed: 'Élodie', lang: 'fr', shown: 'ÉLODIE' },
    { typed: '', lang: 'en', shown: '' },
  ] as const)('"$typed" under $lang becomes "$shown", untrimmed', ({ typed, lang, shown }) => {
    expect(applyNameRule(typed, lang)).toBe(shown);
  });

  describe('on a runtime whose own locale is Turkish, as a web view may take it from the system', () => {
    afterEach(() => vi.restoreAllMocks());

    it.each([
      { lang: 'en', shown: 'ÇIĞDEM' },
      { lang: 'fr', shown: 'ÇIĞDEM' },
      { lang: 'tr', shown: 'ÇİĞDEM' },
    ] as const)('follows the $lang studio: "çiğdem" becomes "$shown"', ({ lang, shown }) => {
      const upper = String.prototype.toLocaleUpperCase;
      vi.spyOn(String.prototype, 'toLocaleUpperCase').mockImplementation(function (
        this: string,
        locales?: Intl.LocalesArgument,
      ) {
        return upper.call(this, locales ?? 'tr-TR');
      });
      expect(applyNameRule('çiğdem', lang)).toBe(shown);
    });
  });
});
