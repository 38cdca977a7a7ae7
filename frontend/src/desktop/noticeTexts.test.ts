import { describe, expect, it, vi } from 'vitest';
import { LANGUAGES, translations } from '../i18n/translations';
import { NOTICE_TEXTS_CHANNEL, noticeTexts, tellDesktopNoticeTexts } from './noticeTexts';

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

describe('download notice texts for the desktop window', () => {
  it.each(LANGUAGES.map((l) => l.id))(
    '%s: each text carries exactly the placeholders the window fills',
    (lang) => {
      const texts = noticeTexts(translations[lang]);
      expect(placeholders(texts.saved)).toEqual(['file', 'folder']);
      expect(placeholders(texts.saveFailed)).toEqual(['file', 'reason']);
      expect(placeholders(texts.openFolder)).toEqual([]);
      expect(placeholders(texts.folderFailed)).toEqual(['reason']);
    },
  );

  it('differ from language to language', () => {
    const saved = LANGUAGES.map((l) => noticeTexts(translations[l.id]).saved);
    expect(new Set(saved).size).toBe(LANGUAGES.length);
  });

  it('are posted to the desktop window in the given language', () => {
    const postMessage = vi.fn();
    const told = tellDesktopNoticeTexts(
      { webkit: { messageHandlers: { [NOTICE_TEXTS_CHANNEL]: { postMessage } } } },
      translations.fr,
    );
    expect(told).toBe(true);
    expect(postMessage).toHaveBeenCalledExactlyOnceWith({
      saved: '"{file}" enregistré dans {folder}.',
      saveFailed: 'Impossible d\'enregistrer "{file}" : {reason}',
      openFolder: 'Ouvrir le dossier Téléchargements',
      folderFailed: "Impossible d'ouvrir le dossier : {reason}",
    });
  });

  it.each([
    ['a browser', {}],
    ['a web view without handlers', { webkit: {} }],
    [
      'a web view with other handlers only',
      { webkit: { messageHandlers: { other: { postMessage: vi.fn() } } } },
    ],
  ])('are told to no one in %s', (_, win) => {
    expect(tellDesktopNoticeTexts(win, translations.en)).toBe(false);
  });
});
