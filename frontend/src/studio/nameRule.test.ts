import { afterEach, describe, expect, it, vi } from 'vitest';
import { announcedName, applyNameRule, fitName, lowerByNameRule, nameLength } from './nameRule';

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

describe('the name limit', () => {
  const a = (n: number) => 'a'.repeat(n);
  // `|` marks the caret after the edit: what was just typed or pasted ends there.
  it.each([
    { edited: `${a(30)}|`, kept: `${a(30)}|` },
    { edited: `${a(31)}|`, kept: `${a(30)}|` },
    // A paste in the middle is cut short; what stood after it stays.
    { edited: `${a(10)}XXXXXXXXXXXXXXXXXXXX|${a(10)}`, kept: `${a(10)}XXXXXXXXXX|${a(10)}` },
    { edited: `XYZ|${a(29)}`, kept: `X|${a(29)}` },
    // Code points, not UTF-16 units: thirty emoji fit, and a pair is never split.
    { edited: `${'😀'.repeat(30)}|`, kept: `${'😀'.repeat(30)}|` },
    { edited: `${a(29)}😀😀|`, kept: `${a(29)}😀|` },
    { edited: `${a(28)}😀😀😀|${a(1)}`, kept: `${a(28)}😀|${a(1)}` },
    // Counted as the service receives it: "ß" is sent as "SS".
    { edited: `${a(29)}ß|`, kept: `${a(29)}|` },
    { edited: `${a(28)}ß|`, kept: `${a(28)}ß|` },
    // Text after the caret too long on its own (never typed so): the name keeps its start.
    { edited: `|${a(35)}`, kept: `|${a(30)}` },
  ])('$edited keeps $kept', ({ edited, kept }) => {
    const fitted = fitName(edited.replace('|', ''), edited.indexOf('|'), 'en');
    expect(`${fitted.value.slice(0, fitted.caret)}|${fitted.value.slice(fitted.caret)}`).toBe(kept);
    expect(nameLength(fitted.value, 'en')).toBeLessThanOrEqual(30);
  });

  it.each([
    { value: 'ALEX', lang: 'en', length: 4 },
    { value: '👩‍👩‍👧', lang: 'en', length: 5 },
    { value: 'straße', lang: 'en', length: 7 },
    { value: 'istanbul', lang: 'tr', length: 8 },
  ] as const)('"$value" counts $length under $lang', ({ value, lang, length }) => {
    expect(nameLength(value, lang)).toBe(length);
  });
});

describe('the announced name', () => {
  it.each([
    { typed: 'ALEX', shown: 'ALEX' },
    { typed: ' AL ', shown: ' AL ' },
    { typed: '', shown: 'Morlix' },
    { typed: ' \t ', shown: 'Morlix' },
  ])('"$typed" is announced as "$shown"', ({ typed, shown }) => {
    expect(announcedName(typed, 'Morlix')).toBe(shown);
  });
});
