import type { TextTable } from '../i18n/translations';
import { PHOTO_VERDICTS, isOneOf, type PhotoVerdict } from '../job/jobContract';
import type { StudioNote } from './studioState';

/** How the engine judged a finished cut-out, as the service's contract lists them. */
export type CutoutVerdict = PhotoVerdict;

/**
 * Where the cut-out of the editor's photo stands at the service.
 * - `none`: no photo, or one the service has not been asked about yet.
 * - `sending`: the photo is on its way; no id yet.
 * - `pending` / `ready`: the service holds the photo under `photoId`; a job sends the id, not the file.
 * - `refused`: the service will never render this photo (the same refusal a job would get); Generate waits
 *   for another photo.
 * - `unavailable`: the service cannot make cut-outs now (down, busy, or too old to know them); a job sends
 *   the file as it always did.
 * - `expired`: the service forgot the photo; it is sent again when the editor is back.
 */
export type CutoutState =
  | { readonly phase: 'none' | 'sending' | 'unavailable' | 'expired' }
  | { readonly phase: 'pending'; readonly photoId: string }
  | { readonly phase: 'ready'; readonly photoId: string; readonly verdict: CutoutVerdict | null }
  | { readonly phase: 'refused'; readonly note: StudioNote };

export const NO_CUTOUT: CutoutState = { phase: 'none' };

/** The id a job sends instead of the file, when the service holds the photo. */
export function photoIdOf(cutout: CutoutState): string | null {
  return cutout.phase === 'pending' || cutout.phase === 'ready' ? cutout.photoId : null;
}

const ADVICE: Readonly<Record<Exclude<CutoutVerdict, 'ok'>, keyof TextTable>> = {
  small_subject: 'adviceSmallSubject',
  close_up: 'adviceCloseUp',
  several_subjects: 'adviceSeveralSubjects',
};

/** A verdict the service's contract lists; anything else it may say reads as no advice. */
export function isCutoutVerdict(value: unknown): value is CutoutVerdict {
  return isOneOf(PHOTO_VERDICTS, value);
}

/** The one line of advice for a verdict, or null when the silhouette needs none. */
export function adviceKey(verdict: CutoutVerdict | null): keyof TextTable | null {
  return verdict === null || verdict === 'ok' ? null : ADVICE[verdict];
}
