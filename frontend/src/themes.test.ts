import { describe, expect, it } from 'vitest';
import { FONT_STYLES, THEMES, announcedLine, fontStyleFor, stageStyleFor } from './themes';
import { translations, type LanguageId } from './i18n/translations';
import { choiceIds } from './job/jobContract';
import { VIDEO_FORMATS } from './studio/videoFormats';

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

// The cards' order and channels are the theme picker's to show (its own tests); here, that each choice
// reads as itself in every language.
describe('choices', () => {
  it.each(Object.keys(translations) as LanguageId[])('have a name of their own in %s', (lang) => {
    const t = translations[lang];
    for (const names of [
      THEMES.map((theme) => t[theme.nameKey]),
      FONT_STYLES.map((style) => t[style.labelKey]),
      VIDEO_FORMATS.map((format) => t[format.nameKey]),
    ]) {
      expect(names.every((name) => name.trim() !== '')).toBe(true);
      expect(new Set(names).size).toBe(names.length);
    }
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
    const themes = choiceIds('theme');
    const faces = choiceIds('font_style');
    expect(new Set(themes.map((id) => stageStyleFor(id))).size).toBe(themes.length);
    expect(faces.map((id) => fontStyleFor(id).id)).toEqual(faces);
  });
});
