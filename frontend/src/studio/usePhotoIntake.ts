import { useCallback, useEffect, useRef } from 'preact/hooks';
import type { RefObject, TargetedDragEvent, TargetedEvent } from 'preact';
import { SoundEngine } from '../audio/SoundEngine';
import { currentRoad } from '../job/failureNotes';
import { followCutout } from '../job/photoClient';
import { sleep } from '../job/renderJobClient';
import { decodesAsPicture, pageDecoders } from '../media/photoDecode';
import { readPhotoKind } from '../media/photoSignature';
import { studioMode } from './studioState';
import type { StudioStore } from './useStudioStore';

export interface PhotoIntake {
  /** The drop zone's hidden file input. */
  fileInput: RefObject<HTMLInputElement>;
  handlePickerChange: (event: TargetedEvent<HTMLInputElement>) => void;
  handleDrop: (event: TargetedDragEvent<HTMLDivElement>) => void;
  /** Opens the system's file picker. */
  openPicker: () => void;
  handleZoneClick: (event: Event) => void;
  openCrop: () => void;
  cancelCrop: () => void;
  /** The crop dialog's result replaces the photo; its bytes are what the service cuts out. */
  applyCrop: (image: Blob) => void;
  /** The studio empties: the cut-out being followed is dropped. */
  dropPhoto: () => void;
}

/** Takes photos into the studio and keeps the service's cut-out of the current one in the state. */
export function usePhotoIntake({ state, stateRef, dispatch, ledger }: StudioStore): PhotoIntake {
  const fileInput = useRef<HTMLInputElement>(null);
  // Only the newest picked or dropped file may land, however long reading and decoding it takes.
  const intakeTicket = useRef(0);
  const following = useRef<AbortController | null>(null);

  const stopFollowing = useCallback(() => {
    following.current?.abort();
    following.current = null;
  }, []);

  const startCutout = useCallback(
    (file: File) => {
      stopFollowing();
      const abort = new AbortController();
      following.current = abort;
      void followCutout(
        file,
        {
          fetch: (input, init) => window.fetch(input, init),
          wait: sleep,
          road: currentRoad(),
          signal: abort.signal,
        },
        (cutout) => dispatch({ type: 'cutoutUpdated', file, cutout }),
      );
    },
    [dispatch, stopFollowing],
  );

  useEffect(() => stopFollowing, [stopFollowing]);

  // A picked or dropped file: checked, decoded, shown, and handed to the service for its cut-out.
  const acceptPhoto = useCallback(
    async (file: File) => {
      const ticket = ++intakeTicket.current;
      const kind = await readPhotoKind(file);
      const pictured = kind !== null && (await decodesAsPicture(file, pageDecoders()));
      if (ticket !== intakeTicket.current || stateRef.current.isLoading) return;
      if (!kind) {
        dispatch({ type: 'photoRefused', error: { key: 'invalidFileError' } });
        return;
      }
      if (!pictured) {
        dispatch({ type: 'photoRefused', error: { key: 'errorPhotoUnreadable' } });
        return;
      }
      dispatch({ type: 'photoAccepted', file, urls: ledger().acceptPhoto(file) });
      SoundEngine.playClickSound();
      startCutout(file);
    },
    [dispatch, ledger, startCutout, stateRef],
  );

  const applyCrop = useCallback(
    (image: Blob) => {
      const file = new File([image], 'cropped_subject.png', { type: 'image/png' });
      const urls = ledger().applyCrop(file);
      dispatch({ type: 'cropApplied', file, previewUrl: urls.previewUrl });
      SoundEngine.playClickSound();
      startCutout(file);
    },
    [dispatch, ledger, startCutout],
  );

  // Whenever the editor shows, a photo the service forgot (found out by a job) is handed over again.
  const inEditor = studioMode(state) === 'editor';
  useEffect(() => {
    const { photoFile, cutout } = stateRef.current;
    if (inEditor && photoFile && cutout.phase === 'expired') startCutout(photoFile);
  }, [inEditor, startCutout, state.cutout.phase, stateRef]);

  const dropPhoto = useCallback(() => {
    intakeTicket.current++;
    stopFollowing();
  }, [stopFollowing]);

  const handlePickerChange = useCallback(
    (event: TargetedEvent<HTMLInputElement>) => {
      const input = event.currentTarget;
      const file = input.files?.[0];
      // Cleared, so picking the same file again still counts as a change.
      input.value = '';
      if (file) void acceptPhoto(file);
    },
    [acceptPhoto],
  );

  const handleDrop = useCallback(
    (event: TargetedDragEvent<HTMLDivElement>) => {
      event.preventDefault();
      const file = event.dataTransfer?.files?.[0];
      if (file) void acceptPhoto(file);
    },
    [acceptPhoto],
  );

  const openPicker = useCallback(() => fileInput.current?.click(), []);

  const handleZoneClick = useCallback(
    (event: Event) => {
      // The hidden input sits inside the zone, so its own (programmatic) click bubbles here too.
      if (event.target === fileInput.current) return;
      SoundEngine.playClickSound();
      openPicker();
    },
    [openPicker],
  );

  const openCrop = useCallback(() => {
    SoundEngine.playClickSound();
    dispatch({ type: 'cropOpened' });
  }, [dispatch]);

  const cancelCrop = useCallback(() => dispatch({ type: 'cropClosed' }), [dispatch]);

  return {
    fileInput,
    handlePickerChange,
    handleDrop,
    openPicker,
    handleZoneClick,
    openCrop,
    cancelCrop,
    applyCrop,
    dropPhoto,
  };
}
