import { useContext } from 'preact/hooks';
import { StudioLanguage, textLanguage, type TextKey } from '../i18n/textLanguage';
import type { TextTable } from '../i18n/translations';

/** One catalogue text, marked with its own language when the active table borrowed it from another. */
export function CatalogueText({ t, k }: { t: TextTable; k: TextKey }) {
  const lang = useContext(StudioLanguage);
  const own = textLanguage(lang, k);
  return own === lang ? <>{t[k]}</> : <span lang={own}>{t[k]}</span>;
}
