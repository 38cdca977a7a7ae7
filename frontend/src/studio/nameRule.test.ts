import { describe, expect, it } from 'vitest';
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
});
