import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyNameRule, lowerByNameRule } from './nameRule';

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

  // A name only Turkish writes is cased by Turkish rules in every studio; any other keeps the studio's.
  it.each([
    { typed: 'Çiğdem Yıldız', upper: 'ÇİĞDEM YILDIZ', lower: 'çiğdem yıldız' },
    { typed: 'ilkay şen', upper: 'İLKAY ŞEN', lower: 'ilkay şen' },
    { typed: 'Işık', upper: 'IŞIK', lower: 'ışık' },
    { typed: 'İrem', upper: 'İREM', lower: 'irem' },
    { typed: 'Doğan', upper: 'DOĞAN', lower: 'doğan' },
  ])('"$typed" becomes "$upper" and "$lower" under every language', ({ typed, upper, lower }) => {
    for (const lang of ['tr', 'en', 'fr'] as const) {
      expect(applyNameRule(typed, lang)).toBe(upper);
      expect(lowerByNameRule(applyNameRule(typed, lang), lang)).toBe(lower);
    }
  });

  it.each([
    { typed: 'Çelik İris', lang: 'tr', upper: 'ÇELİK İRİS' },
    { typed: 'Çelik', lang: 'fr', upper: 'ÇELIK' },
    { typed: 'Zoë Iris', lang: 'en', upper: 'ZOË IRIS' },
  ] as const)('"$typed" without a Turkish-only letter follows the $lang studio', ({ typed, lang, upper }) => {
    expect(applyNameRule(typed, lang)).toBe(upper);
  });

  describe('on a runtime whose own locale is Turkish, as a web view may take it from the system', () => {
    afterEach(() => vi.restoreAllMocks());

    it.each([
      { lang: 'en', shown: 'ÇELIK' },
      { lang: 'fr', shown: 'ÇELIK' },
      { lang: 'tr', shown: 'ÇELİK' },
    ] as const)('follows the $lang studio: "çelik" becomes "$shown"', ({ lang, shown }) => {
      const upper = String.prototype.toLocaleUpperCase;
      vi.spyOn(String.prototype, 'toLocaleUpperCase').mockImplementation(function (
        this: string,
        locales?: Intl.LocalesArgument,
      ) {
        return upper.call(this, locales ?? 'tr-TR');
      });
      expect(applyNameRule('çelik', lang)).toBe(shown);
    });
  });
});
