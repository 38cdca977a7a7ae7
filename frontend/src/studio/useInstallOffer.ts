import { useCallback, useEffect } from 'preact/hooks';
import { SoundEngine } from '../audio/SoundEngine';
import type { InstallPromptEvent } from './studioState';
import type { StudioStore } from './useStudioStore';

/** Keeps the web view's install offer until the user takes it, and knows when the studio runs installed. */
export function useInstallOffer({ stateRef, dispatch }: StudioStore): () => Promise<void> {
  useEffect(() => {
    const onInstallPrompt = (event: Event) => {
      event.preventDefault();
      dispatch({ type: 'installOffered', event: event as InstallPromptEvent });
    };
    window.addEventListener('beforeinstallprompt', onInstallPrompt);
    if (typeof window.matchMedia === 'function' && window.matchMedia('(display-mode: standalone)').matches) {
      dispatch({ type: 'installed' });
    }
    return () => window.removeEventListener('beforeinstallprompt', onInstallPrompt);
  }, [dispatch]);

  return useCallback(async () => {
    SoundEngine.playClickSound();
    const offer = stateRef.current.installPromptEvent;
    if (!offer) return;
    try {
      await offer.prompt();
      const choice = await offer.userChoice;
      if (choice.outcome === 'accepted') dispatch({ type: 'installed' });
    } catch {
      // A prompt the web view refuses leaves the button in place for another try.
    }
  }, [dispatch, stateRef]);
}
