import { useCallback, useEffect, useRef } from 'preact/hooks';
import { SoundEngine } from '../audio/SoundEngine';
import { tellDesktopNoticeTexts, type DesktopWindow } from '../desktop/noticeTexts';
import { translations } from '../i18n/translations';
import { currentRoad } from '../job/failureNotes';
import { runRenderJob, sleep } from '../job/renderJobClient';
import { photoIdOf } from './cutoutState';
import { applyNameRule } from './nameRule';
import { canStartJob, type JobPatch } from './studioState';
import type { StudioStore } from './useStudioStore';

export interface RenderJob {
  /** Starts a job from the editor's photo and choices, when one may start. */
  start: () => void;
  /** Stops the running job; the editor comes back with every choice. */
  cancel: () => void;
  /** The generate button's press: its click, then the job. */
  generateFromButton: () => void;
}

/**
 * Runs render jobs for the studio: one at a time, from submit to the finished video; Ctrl+Enter (or
 * Cmd+Enter) starts one whenever the generate button would.
 */
export function useRenderJob(
  { stateRef, dispatch, ledger }: StudioStore,
  refreshEngine: () => Promise<void>,
): RenderJob {
  const jobAbort = useRef<AbortController | null>(null);

  const start = useCallback(() => {
    const current = stateRef.current;
    if (!canStartJob(current) || !current.photoFile) return;
    const file = current.photoFile;
    const texts = translations[current.currentLang];
    dispatch({ type: 'jobStarted', message: texts.progressRemovingBg });
    // Told again, the desktop window puts away the notice of the download before.
    tellDesktopNoticeTexts(window as Window & DesktopWindow, texts);
    const abort = new AbortController();
    jobAbort.current = abort;
    void runRenderJob(
      {
        file,
        photoId: photoIdOf(current.cutout),
        personName: applyNameRule(current.personName, current.currentLang),
        theme: current.selectedTheme,
        fontStyle: current.fontStyle,
        lang: current.currentLang,
        format: current.videoFormat,
      },
      texts,
      {
        fetch: (input, init) => window.fetch(input, init),
        wait: sleep,
        createVideoUrl: (video) => ledger().setVideo(video).videoUrl ?? '',
        road: currentRoad(),
        signal: abort.signal,
        onPhotoExpired: () => dispatch({ type: 'cutoutUpdated', file, cutout: { phase: 'expired' } }),
      },
      (patch: JobPatch) => {
        if (abort.signal.aborted) return;
        dispatch({ type: 'jobUpdated', patch });
        // A failed request may mean the engine went away: the light says so at once.
        if (patch.error) void refreshEngine();
      },
    );
  }, [dispatch, ledger, refreshEngine, stateRef]);

  const cancel = useCallback(() => {
    SoundEngine.playClickSound();
    jobAbort.current?.abort();
    jobAbort.current = null;
    dispatch({ type: 'jobCancelled' });
  }, [dispatch]);

  const generateFromButton = useCallback(() => {
    SoundEngine.playClickSound();
    start();
  }, [start]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if ((event.metaKey || event.ctrlKey) && event.key === 'Enter' && canStartJob(stateRef.current)) start();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [start, stateRef]);

  return { start, cancel, generateFromButton };
}
