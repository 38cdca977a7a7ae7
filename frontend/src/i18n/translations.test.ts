import { describe, expect, it } from 'vitest';
import { JOB_CONTRACT } from '../job/jobContract';
import { LANGUAGES, translations, type LanguageId, type TextTable } from './translations';

const q = '"';

/** What the page (share text, banner, result) and the desktop window (download notice) fill in. */
const FILLED_PLACEHOLDERS = ['{name}', '{reason}', '{ratio}', '{file}', '{folder}'];

function placeholdersOf(text: string): string[] {
  return (text.match(/\{[^{}]*\}/g) ?? []).sort();
}

describe('text catalogue', () => {
  const keys = Object.keys(translations.en).sort();

  // A key one language lacks would show as nothing in that language; an empty text shows as nothing anywhere.
  it.each(Object.keys(translations) as LanguageId[])('%s holds every key, none of them empty', (lang) => {
    expect(Object.keys(translations[lang]).sort()).toEqual(keys);
    const empty = Object.entries(translations[lang]).filter(([, value]) => value.trim() === '');
    expect(empty).toEqual([]);
  });

  // A translation that drops or misspells a placeholder would show it raw, or lose what it stands for.
  it.each(Object.keys(translations) as LanguageId[])(
    '%s carries the same placeholders as English in every text, and only ones the studio fills',
    (lang) => {
      for (const key of keys as (keyof TextTable)[]) {
        expect({ key, placeholders: placeholdersOf(translations[lang][key]) }).toEqual({
          key,
          placeholders: placeholdersOf(translations.en[key]),
        });
        for (const placeholder of placeholdersOf(translations[lang][key]))
          expect(FILLED_PLACEHOLDERS).toContain(placeholder);
      }
    },
  );

  // The limits and choices are the service's: each text that names one names the contract's figure, in the
  // language's own digit grouping ("12,000", "12.000", "12 000").
  it.each(Object.keys(translations) as LanguageId[])('%s names the limits the service applies', (lang) => {
    const t = translations[lang];
    const { choices, name, photo } = JOB_CONTRACT;
    const figures = (text: string) =>
      (text.match(/\d(?:[\d.,]|\s(?=\d{3}))*/g) ?? []).map((n) => n.replace(/\D/g, ''));
    expect(figures(t.dropzoneSub)).toContain(String(photo.maxMegabytes));
    expect(figures(t.errorPhotoTooLarge)).toContain(String(photo.maxMegabytes));
    expect(figures(t.errorPhotoTooManyPixels)).toEqual([
      String(photo.maxPixels / 1e6),
      String(photo.maxSide),
    ]);
    expect(figures(t.errorNameInvalid)).toEqual([String(name.maxCodePoints)]);
    expect(figures(t.themeCount)).toEqual([String(choices.theme.ids.length)]);
  });

  it('uses plain spaces, straight quotes and apostrophes only', () => {
    for (const table of Object.values(translations)) {
      for (const value of Object.values(table))
        expect(value).not.toMatch(/[\u00a0\u202f\u2018\u2019\u201c\u201d]/);
    }
  });

  it.each([
    [
      'en',
      'tagline',
      `Upload your photo and instantly generate an authentic ${q}Who's that Pokémon?${q} reveal meme video in 1080p!`,
    ],
    [
      'fr',
      'tagline',
      `Importez votre photo et créez instantanément votre vidéo mème ${q}Quel est ce Pokémon ?${q} en 1080p !`,
    ],
    [
      'en',
      'shareNotSupported',
      `Your device does not support native sharing. Please use the ${q}Download${q} button.`,
    ],
    [
      'tr',
      'shareNotSupported',
      `Cihazınız doğrudan paylaşımı desteklemiyor. ${q}İndir${q} butonunu kullanabilirsiniz.`,
    ],
    ['fr', 'shortcutTip', 'Astuce : Appuyez sur Ctrl + Entrée pour lancer rapidement.'],
    ['tr', 'generateBtn', 'VİDEOYU OLUŞTUR'],
    ['en', 'revealPrefix', "IT'S"],
  ] as const)('%s %s reads exactly as written', (lang, key, text) => {
    expect(translations[lang][key]).toBe(text);
  });

  it('tells users what is true on each road, with no deployment setting or vendor named', () => {
    for (const table of Object.values(translations)) {
      for (const value of Object.values(table)) expect(value).not.toMatch(/ZELT_API_URL|Vercel|https?:\/\//);
      expect(table.engineStartFailed.split('{reason}')).toHaveLength(2);
    }
    expect(translations.en.serviceUnreachable).toBe(
      'The render service cannot be reached. Check your connection and try again.',
    );
  });

  it('has one {name} placeholder, in the share text only', () => {
    for (const table of Object.values(translations)) {
      for (const [key, value] of Object.entries(table)) {
        expect(value.split('{name}').length - 1).toBe(key === 'shareText' ? 1 : 0);
      }
    }
  });

  it.each(Object.keys(translations) as (keyof typeof translations)[])(
    'in %s, names the cut-out engine the studio ships, ISNet, and no other',
    (lang) => {
      const texts = Object.values(translations[lang]).join('\n');
      expect(translations[lang].highlightAiDesc).toContain('ISNet');
      expect(texts).not.toMatch(/U2Net|U\^2|rembg/i);
    },
  );

  it('lists the languages in switcher order with their labels', () => {
    expect(LANGUAGES.map((lang) => `${lang.flag} ${lang.label}`)).toEqual(['🇹🇷 TR', '🇬🇧 EN', '🇫🇷 FR']);
  });

  it('offers a switcher button for every language with a text table, and no other', () => {
    expect(LANGUAGES.map((lang) => lang.id).sort()).toEqual(Object.keys(translations).sort());
  });
});
