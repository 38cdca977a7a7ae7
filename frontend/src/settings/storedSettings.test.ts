import { describe, expect, it } from 'vitest';
import { initialDarkScheme, initialLanguage, type SettingsStorage } from './storedSettings';

class MapStorage implements SettingsStorage {
  readonly writes: [string, string][] = [];
  constructor(private readonly values: Record<string, string> = {}) {}
  getItem(key: string) {
    return key in this.values ? this.values[key] : null;
  }
  setItem(key: string, value: string) {
    this.writes.push([key, value]);
    this.values[key] = value;
  }
}

const throwingStorage: SettingsStorage = {
  getItem() {
    throw new Error('storage disabled');
  },
  setItem() {
    throw new Error('storage disabled');
  },
};

describe('language at start-up', () => {
  it.each([
    { stored: undefined, tag: 'fr-CA', expected: 'fr' },
    { stored: undefined, tag: 'tr-TR', expected: 'tr' },
    { stored: undefined, tag: 'TR', expected: 'tr' },
    { stored: undefined, tag: 'en-US', expected: 'en' },
    { stored: undefined, tag: 'de-DE', expected: 'en' },
    { stored: undefined, tag: undefined, expected: 'en' },
    { stored: undefined, tag: '', expected: 'en' },
    { stored: 'en', tag: 'fr-FR', expected: 'en' },
    { stored: 'tr', tag: 'en-GB', expected: 'tr' },
    { stored: 'fr', tag: 'tr-TR', expected: 'fr' },
    { stored: 'EN', tag: 'fr-FR', expected: 'fr' },
    { stored: '', tag: 'tr', expected: 'tr' },
    { stored: 'de', tag: 'de-DE', expected: 'en' },
    { stored: ' fr', tag: 'en-US', expected: 'en' },
  ])(
    'stored $stored with preferred tag $tag gives $expected and stores nothing',
    ({ stored, tag, expected }) => {
      const storage = new MapStorage(stored === undefined ? {} : { morlix_lang: stored });
      expect(initialLanguage(storage, tag)).toBe(expected);
      expect(storage.writes).toEqual([]);
    },
  );

  it('falls back to the preferred language when storage cannot be read', () => {
    expect(initialLanguage(throwingStorage, 'fr-BE')).toBe('fr');
    expect(initialLanguage(undefined, 'tr-TR')).toBe('tr');
  });
});

describe('colour scheme at start-up', () => {
  it.each([
    { stored: undefined, dark: true },
    { stored: '', dark: true },
    { stored: 'dark', dark: true },
    { stored: 'light', dark: false },
    { stored: 'DARK', dark: false },
    { stored: 'purple', dark: false },
  ])('stored $stored starts dark: $dark', ({ stored, dark }) => {
    const storage = new MapStorage(stored === undefined ? {} : { morlix_color_theme: stored });
    expect(initialDarkScheme(storage)).toBe(dark);
  });

  it('starts dark when storage cannot be read', () => {
    expect(initialDarkScheme(throwingStorage)).toBe(true);
  });
});
