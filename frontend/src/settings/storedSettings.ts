import { isLanguageId, type LanguageId } from '../i18n/translations';

export const LANGUAGE_KEY = 'morlix_lang';
export const COLOR_SCHEME_KEY = 'morlix_color_theme';

/** The subset of Web Storage the studio uses; lets tests pass a plain map. */
export interface SettingsStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

// Storage can be missing or throw (private modes, blocked cookies): settings then simply do not persist.
export function readSetting(storage: SettingsStorage | undefined, key: string): string | null {
  try {
    return storage ? storage.getItem(key) : null;
  } catch {
    return null;
  }
}

export function writeSetting(storage: SettingsStorage | undefined, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // Not persisting is the only sensible fallback.
  }
}

/** A stored exact id wins; otherwise the preferred language tag decides, without storing anything. */
export function initialLanguage(
  storage: SettingsStorage | undefined,
  preferredTag: string | undefined,
): LanguageId {
  const stored = readSetting(storage, LANGUAGE_KEY);
  if (isLanguageId(stored)) return stored;
  const tag = (preferredTag ?? '').toLowerCase();
  if (tag.startsWith('fr')) return 'fr';
  if (tag.startsWith('tr')) return 'tr';
  return 'en';
}

/** Dark unless something other than "dark" (or nothing) is stored; the system preference is not consulted. */
export function initialDarkScheme(storage: SettingsStorage | undefined): boolean {
  const stored = readSetting(storage, COLOR_SCHEME_KEY);
  return stored === null || stored === '' || stored === 'dark';
}

export function browserStorage(): SettingsStorage | undefined {
  try {
    return typeof window !== 'undefined' ? window.localStorage : undefined;
  } catch {
    return undefined;
  }
}
