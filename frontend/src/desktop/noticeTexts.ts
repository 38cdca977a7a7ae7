import type { TextTable } from '../i18n/translations';

/** The channel the desktop window listens on for its download notice's texts (shell/src/lib/download_notice_texts.hpp). */
export const NOTICE_TEXTS_CHANNEL = 'morlixNoticeTexts';

/** The download notice's texts as the desktop window takes them; placeholders {file}, {folder}, {reason}. */
export interface NoticeTexts {
  saved: string;
  saveFailed: string;
  openFolder: string;
  folderFailed: string;
}

/** The parts of a window this reads: the desktop's message handlers, present only inside the desktop studio. */
export interface DesktopWindow {
  webkit?: { messageHandlers?: Partial<Record<string, { postMessage(message: unknown): unknown }>> };
}

export function noticeTexts(t: TextTable): NoticeTexts {
  return {
    saved: t.downloadSaved,
    saveFailed: t.downloadSaveFailed,
    openFolder: t.downloadOpenFolder,
    folderFailed: t.downloadFolderFailed,
  };
}

/**
 * The desktop window says in its own bar that a video was saved; it says so in the studio's language, which
 * only the page knows. Being told, it puts away a notice still shown: the page tells again when it moves on
 * to another language or another video. Returns whether a desktop window was told (elsewhere there is none
 * to tell).
 */
export function tellDesktopNoticeTexts(win: DesktopWindow, t: TextTable): boolean {
  const channel = win.webkit?.messageHandlers?.[NOTICE_TEXTS_CHANNEL];
  if (!channel) return false;
  channel.postMessage(noticeTexts(t));
  return true;
}
