import type { CutoutState } from '../studio/cutoutState';
import { isCutoutVerdict } from '../studio/cutoutState';
import { noteForAnswer, type Road } from './failureNotes';
import type { ErrorCode } from './jobContract';

export interface PhotoClientIo {
  fetch: (input: string, init?: RequestInit) => Promise<Response>;
  wait: (ms: number) => Promise<void>;
  road: Road;
  /** Aborted when the photo is replaced or the studio resets: nothing more is reported. */
  signal: AbortSignal;
  now?: () => number;
}

/** Short, because a person is looking at the editor and waiting to see the silhouette. */
export const PHOTO_POLL_INTERVAL_MS = 250;
/** A cut-out still pending after this long is left alone: the job then waits for it at the service. */
export const PHOTO_WAIT_LIMIT_MS = 120_000;

/** Codes that say the photo itself can never be rendered: a job with it would be refused the same way. */
export const PHOTO_REFUSALS: ReadonlySet<string> = new Set<ErrorCode>([
  'photo_unreadable',
  'photo_too_large',
  'photo_too_many_pixels',
  'no_subject',
]);

export const PHOTO_EXPIRED: ErrorCode = 'photo_expired';

export function photoPath(photoId: string): string {
  return `/api/photos/${encodeURIComponent(photoId)}`;
}

export function silhouettePath(photoId: string): string {
  return `${photoPath(photoId)}/silhouette`;
}

async function jsonOf(answer: Response): Promise<Record<string, unknown> | null> {
  try {
    const body: unknown = await answer.json();
    return body !== null && typeof body === 'object' ? (body as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

function text(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

/** The failure's code and detail, whether at the top of the body or under `error`. */
function failureOf(body: Record<string, unknown> | null): { code: string | null; detail: string | null } {
  const nested = body?.error;
  if (nested !== null && typeof nested === 'object') {
    const error = nested as Record<string, unknown>;
    return { code: text(error.code), detail: text(error.detail) };
  }
  return { code: text(body?.code), detail: text(body?.detail) };
}

function refusedOrUnavailable(body: Record<string, unknown> | null, road: Road): CutoutState {
  const { code, detail } = failureOf(body);
  if (code === PHOTO_EXPIRED) return { phase: 'expired' };
  if (code === null || !PHOTO_REFUSALS.has(code)) return { phase: 'unavailable' };
  return { phase: 'refused', note: noteForAnswer(code, detail, road, 'errorPhotoUnreadable') };
}

/** What a READY or FAILED answer settles; null while the cut-out is still under way. */
function settled(photoId: string, body: Record<string, unknown> | null, road: Road): CutoutState | null {
  if (body?.status === 'READY')
    return { phase: 'ready', photoId, verdict: isCutoutVerdict(body.verdict) ? body.verdict : null };
  if (body?.status === 'FAILED') {
    const failed = refusedOrUnavailable(body, road);
    return failed.phase === 'refused' ? failed : { phase: 'unavailable' };
  }
  return null;
}

/**
 * Hands the photo to the service and follows its cut-out until it is ready or refused, reporting each
 * step. Never throws: whatever goes wrong leaves the studio on its ordinary road (the job sends the file).
 */
export async function followCutout(
  file: File,
  io: PhotoClientIo,
  report: (cutout: CutoutState) => void,
): Promise<void> {
  const now = io.now ?? Date.now;
  const tell = (cutout: CutoutState) => {
    if (!io.signal.aborted) report(cutout);
  };
  let photoId: string | null = null;
  try {
    tell({ phase: 'sending' });
    const form = new FormData();
    form.append('file', file, file.name);
    const sent = await io.fetch('/api/photos', { method: 'POST', body: form, signal: io.signal });
    const accepted = await jsonOf(sent);
    if (!sent.ok) {
      tell(refusedOrUnavailable(accepted, io.road));
      return;
    }
    photoId = text(accepted?.photo_id);
    if (photoId === null) {
      tell({ phase: 'unavailable' });
      return;
    }
    // A photo the service already holds (the same bytes sent before) may be settled at once.
    const known = settled(photoId, accepted, io.road);
    if (known !== null) {
      tell(known);
      return;
    }
    tell({ phase: 'pending', photoId });

    const giveUpAt = now() + PHOTO_WAIT_LIMIT_MS;
    while (now() < giveUpAt) {
      await io.wait(PHOTO_POLL_INTERVAL_MS);
      if (io.signal.aborted) return;
      const answer = await io.fetch(photoPath(photoId), { signal: io.signal });
      const body = await jsonOf(answer);
      if (!answer.ok) {
        // A status the service cannot give now says nothing about the photo: the id stays usable.
        if (refusedOrUnavailable(body, io.road).phase === 'expired') tell({ phase: 'expired' });
        return;
      }
      const after = settled(photoId, body, io.road);
      if (after !== null) {
        tell(after);
        return;
      }
    }
  } catch {
    // Unreachable before an id: the job sends the file. After one: the id may still serve the job.
    if (photoId === null) tell({ phase: 'unavailable' });
  }
}
