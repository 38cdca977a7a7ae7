import { useCallback, useEffect, useRef } from 'preact/hooks';
import { translations } from '../i18n/translations';
import {
  downloadVideoFile,
  readBlob,
  shareTextFor,
  shareVideoFile,
  videoFileName,
} from '../result/videoSharing';
import { announcedName, applyNameRule } from './nameRule';
import { studioMode } from './studioState';
import type { StudioStore } from './useStudioStore';

export interface ResultActions {
  downloadVideo: () => void;
  shareVideo: () => Promise<void>;
  /** A new video: the photo, the name and the video go; the choices stay. */
  resetStudio: () => void;
  /** Back to the editor with the photo and every choice; only the video goes. */
  tryAnotherLook: () => void;
}

/** What the user does with a finished video, and the ways back to the editor from it. */
export function useResultActions(
  { state, stateRef, dispatch, ledger }: StudioStore,
  dropPhoto: () => void,
  focusPhotoZone: () => void,
): ResultActions {
  // Set when the result's button that had the focus goes away with the result.
  const refocus = useRef(false);

  const resetStudio = useCallback(() => {
    dropPhoto();
    dispatch({ type: 'studioReset', urls: ledger().reset() });
  }, [dispatch, dropPhoto, ledger]);

  const tryAnotherLook = useCallback(() => {
    refocus.current = true;
    dispatch({ type: 'anotherLook', urls: ledger().dropVideo() });
  }, [dispatch, ledger]);

  // Back in the editor for another look, the keyboard starts again from the photo.
  const inEditor = studioMode(state) === 'editor';
  useEffect(() => {
    if (!inEditor || !refocus.current) return;
    refocus.current = false;
    focusPhotoZone();
  }, [inEditor, focusPhotoZone]);

  const downloadVideo = useCallback(() => {
    const { videoUrl, personName, currentLang } = stateRef.current;
    if (!videoUrl) return;
    downloadVideoFile(
      videoUrl,
      videoFileName(
        announcedName(applyNameRule(personName, currentLang), translations[currentLang].morlix),
        currentLang,
      ),
    );
  }, [stateRef]);

  const shareVideo = useCallback(async () => {
    const { videoUrl, personName, currentLang } = stateRef.current;
    if (!videoUrl) return;
    const texts = translations[currentLang];
    const name = announcedName(applyNameRule(personName, currentLang), texts.morlix);
    await shareVideoFile(
      {
        videoUrl,
        fileName: videoFileName(name, currentLang),
        title: texts.shareTitle,
        text: shareTextFor(texts.shareText, name),
      },
      typeof navigator === 'undefined' ? undefined : navigator,
      readBlob,
      downloadVideo,
    );
  }, [downloadVideo, stateRef]);

  return { downloadVideo, shareVideo, resetStudio, tryAnotherLook };
}
