import { useCallback, useEffect, useRef } from 'preact/hooks';
import { SoundEngine } from '../audio/SoundEngine';
import { currentRoad } from '../job/failureNotes';
import { followCutout } from '../job/photoClient';
import { sleep } from '../job/renderJobClient';
import type { ObjectUrlLedger } from '../media/objectUrlLedger';
import { decodesAsPicture, pageDecoders } from '../media/photoDecode';
import { readPhotoKind } from '../media/photoSignature';
import type { StudioAction, StudioState } from './studioState';

export interface PhotoIntake {
  /** A picked or dropped file: checked, decoded, shown, and handed to the service for its cut-out. */
  acceptPhoto: (file: File) => Promise<void>;
  /** The crop dialog's result replaces the photo; its bytes are what the service cuts out. */
  applyCrop: (image: Blob) => void;
  /** Back in the editor: a photo the service forgot meanwhile is handed over again. */
  renewCutout: () => void;
  /** The studio empties: the cut-out being followed is dropped. */
  dropPhoto: () => void;
}

/** Takes photos into the studio and keeps the service's cut-out of the current one in the state. */
export function usePhotoIntake(
  dispatch: (action: StudioAction) => void,
  stateRef: { readonly current: StudioState },
  ledger: () => ObjectUrlLedger,
): PhotoIntake {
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

  const renewCutout = useCallback(() => {
    const { photoFile, cutout } = stateRef.current;
    if (photoFile && cutout.phase === 'expired') startCutout(photoFile);
  }, [startCutout, stateRef]);

  const dropPhoto = useCallback(() => {
    intakeTicket.current++;
    stopFollowing();
  }, [stopFollowing]);

  return { acceptPhoto, applyCrop, renewCutout, dropPhoto };
}
