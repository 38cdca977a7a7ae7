import { describe, expect, it } from 'vitest';
import { FONT_STYLES, THEMES, announcedLine, fontStyleFor, stageStyleFor } from './themes';
import { translations } from './i18n/translations';

describe('announcedLine', () => {
  it.each([
    { lang: 'en', name: '', line: "IT'S MORLIX!" },
    { lang: 'en', name: '    ', line: "IT'S MORLIX!" },
    { lang: 'en', name: '\t \n', line: "IT'S MORLIX!" },
    { lang: 'en', name: 'alex', line: "IT'S ALEX!" },
    { lang: 'en', name: '  Ash Ketchum  ', line: "IT'S ASH KETCHUM!" },
    { lang: 'fr', name: 'ALEX', line: "C'EST ALEX!" },
    { lang: 'fr', name: '', line: "C'EST MORLIX!" },
    { lang: 'tr', name: 'ALEX', line: "IT'S ALEX!" },
    // The field has already cased Turkish names; no dotted-i rule is applied a second time.
    { lang: 'tr', name: 'ŞİMŞEK', line: "IT'S ŞİMŞEK!" },
    { lang: 'tr', name: 'istanbul', line: "IT'S ISTANBUL!" },
    { lang: 'en', name: 'straße', line: "IT'S STRASSE!" },
  ] as const)('$lang "$name" → $line', ({ lang, name, line }) => {
    expect(announcedLine(name, translations[lang])).toBe(line);
  });
});

describe('lists', () => {
  it('keep their display order', () => {
    expect(THEMES.map((theme) => [theme.id, theme.channelLabel, theme.badge])).toEqual([
      ['classic', 'CH-01', '1997 RETRO'],
      ['gold', 'CH-02', 'GEN-2 GOLD'],
      ['neon', 'CH-03', 'SYNTHWAVE'],
    ]);
    expect(FONT_STYLES.map((style) => [style.id, style.labelKey])).toEqual([
      ['solid', 'fontSolid'],
      ['hollow', 'fontHollow'],
      ['arcade', 'fontArcade'],
      ['sans', 'fontModern'],
    ]);
  });
});

describe('fallbacks for unknown ids', () => {
  it.each(['', 'Classic', 'GOLD', 'sepia', 'constructor', '__proto__'])(
    'theme %j stages like classic',
    (id) => {
      expect(stageStyleFor(id)).toBe(stageStyleFor('classic'));
    },
  );

  it.each(['', 'Solid', 'bold', 'toString'])('lettering %j draws like sans', (id) => {
    expect(fontStyleFor(id)).toBe(fontStyleFor('sans'));
  });

  it('known ids keep their own looks', () => {
    expect(new Set(['classic', 'gold', 'neon'].map((id) => stageStyleFor(id))).size).toBe(3);
    expect(new Set(['solid', 'hollow', 'arcade', 'sans'].map((id) => fontStyleFor(id).id))).toEqual(
      new Set(['solid', 'hollow', 'arcade', 'sans']),
    );
  });
});
