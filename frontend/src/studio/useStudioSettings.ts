import { useCallback, useEffect, useLayoutEffect } from 'preact/hooks';
import { SoundEngine } from '../audio/SoundEngine';
import { tellDesktopNoticeTexts, type DesktopWindow } from '../desktop/noticeTexts';
import { translations, type LanguageId } from '../i18n/translations';
import { COLOR_SCHEME_KEY, LANGUAGE_KEY, browserStorage, writeSetting } from '../settings/storedSettings';
import type { StudioStore } from './useStudioStore';

export interface StudioSettings {
  selectLanguage: (lang: LanguageId) => void;
  toggleColorScheme: () => void;
  toggleMute: () => void;
}

/** The language, colour scheme and sound the studio keeps, and where each of them is told. */
export function useStudioSettings({ state, stateRef, dispatch }: StudioStore): StudioSettings {
  const t = translations[state.currentLang];

  // Inside the desktop studio, the window's own download notice speaks the studio's language; each
  // telling also puts away a notice still shown, which spoke of an earlier download in earlier words.
  useEffect(() => {
    tellDesktopNoticeTexts(window as Window & DesktopWindow, t);
  }, [t]);

  useLayoutEffect(() => {
    document.documentElement.classList.toggle('dark', state.isDarkScheme);
    writeSetting(browserStorage(), COLOR_SCHEME_KEY, state.isDarkScheme ? 'dark' : 'light');
  }, [state.isDarkScheme]);

  const selectLanguage = useCallback(
    (lang: LanguageId) => {
      dispatch({ type: 'languageSelected', lang });
      writeSetting(browserStorage(), LANGUAGE_KEY, lang);
    },
    [dispatch],
  );

  const toggleColorScheme = useCallback(() => {
    SoundEngine.playClickSound();
    dispatch({ type: 'schemeToggled' });
  }, [dispatch]);

  const toggleMute = useCallback(() => {
    dispatch({ type: 'muteToggled' });
    const muted = stateRef.current.isSoundMuted;
    SoundEngine.isMuted = muted;
    if (!muted) SoundEngine.playClickSound();
  }, [dispatch, stateRef]);

  return { selectLanguage, toggleColorScheme, toggleMute };
}
