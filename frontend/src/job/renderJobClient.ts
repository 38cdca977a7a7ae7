import type { TextTable } from '../i18n/translations';
import type { JobPatch, StudioNote } from '../studio/studioState';
import { noteForAnswer, type Road } from './failureNotes';
import { PHOTO_EXPIRED } from './photoClient';
import { announcedName } from '../studio/nameRule';

export type { JobPatch } from '../studio/studioState';

export interface RenderJobRequest {
  file: File;
  /** The service's id of the same photo when it holds it: sent instead of the file, so no second cut-out. */
  photoId?: string | null;
  /** The announced name as held by the studio; empty or blank means the default name. */
  personName: string;
  theme: string;
  fontStyle: string;
  /** The active language, so the video's answer line is the preview's. */
  lang: string;
  format: string;
}

/** Texts taken once from the language active when the job starts. */
export interface RenderJobTexts {
  progressRemovingBg: string;
  morlix: string;
}

export interface RenderJobIo {
  fetch: (input: string, init?: RequestInit) => Promise<Response>;
  wait: (ms: number) => Promise<void>;
  /** Turns the downloaded video into the object URL that is downloaded and shared. */
  createVideoUrl: (video: Blob) => string;
  /** Which road the studio runs on; it decides what the player loads and how failures read. */
  road: Road;
  /** Aborted when the user cancels: the job is deleted on the service and nothing more is applied. */
  signal?: AbortSignal;
  now?: () => number;
  /** Told when the service no longer holds the photo the job named; the job has sent the file instead. */
  onPhotoExpired?: () => void;
}

export const POLL_INTERVAL_MS = 600;
/** A job whose progress does not change for this long is given up. */
export const STALL_LIMIT_MS = 60_000;

interface RenderJobAnswer {
  status?: unknown;
  progress?: unknown;
  notice?: unknown;
  error?: unknown;
  code?: unknown;
}

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** What the service put in `detail`, as the banner should show it, or null when it carries nothing usable. */
export function detailText(body: unknown): string | null {
  if (body === null || typeof body !== 'object') return null;
  const detail = (body as { detail?: unknown }).detail;
  if (typeof detail === 'string') return detail === '' ? null : detail;
  if (detail === undefined || detail === null || detail === false || detail === 0) return null;
  return JSON.stringify(detail);
}

function codeOf(body: unknown): string | null {
  if (body === null || typeof body !== 'object') return null;
  const code = (body as { code?: unknown }).code;
  return typeof code === 'string' && code !== '' ? code : null;
}

/** The URL the player loads for a finished job. */
export function playUrlFor(road: Road, jobPath: string, objectUrl: string): string {
  // WebKitGTK's media player often fails on blob URLs; the in-process service answers the same
  // bytes on the app origin, with byte ranges.
  return road === 'desktop' ? `${jobPath}/download` : objectUrl;
}

function isConnectionFailure(error: unknown): boolean {
  if (error instanceof TypeError) return true;
  if (error === null || typeof error !== 'object') return false;
  const { name, message } = error as { name?: unknown; message?: unknown };
  return name === 'TypeError' || (typeof message === 'string' && message.includes('NetworkError'));
}

/** Maps any failure of the job to the banner's note. */
export function failureNote(error: unknown, road: Road): StudioNote {
  if (error instanceof JobFailure) return error.note;
  if (isConnectionFailure(error))
    return road === 'desktop' ? { key: 'engineStartFailed', reason: '' } : { key: 'serviceUnreachable' };
  const message =
    error !== null &&
    typeof error === 'object' &&
    typeof (error as { message?: unknown }).message === 'string'
      ? (error as { message: string }).message
      : '';
  return message === '' ? { key: 'errorGeneric' } : { detail: message };
}

export class JobFailure extends Error {
  constructor(readonly note: StudioNote) {
    super('detail' in note ? note.detail : note.key);
  }
}

class JobCancelled extends Error {}

async function refusal(answer: Response, fallback: keyof TextTable, road: Road): Promise<JobFailure> {
  let body: unknown = null;
  try {
    body = await answer.json();
  } catch {
    // A body that is not JSON carries no detail.
  }
  return new JobFailure(noteForAnswer(codeOf(body), detailText(body), road, fallback));
}

/**
 * Runs one render job from submit to download. The caller has already checked that a job may start.
 * Every state change goes through `apply`; a patch is applied as one update. A cancelled job deletes
 * itself on the service and applies nothing more.
 */
export async function runRenderJob(
  request: RenderJobRequest,
  texts: RenderJobTexts,
  io: RenderJobIo,
  apply: (patch: JobPatch) => void,
): Promise<void> {
  const { morlix } = texts;
  const now = io.now ?? Date.now;
  let jobPath: string | null = null;
  // The service frees the worker at its next check; nobody waits for the answer.
  const deleteJob = () => {
    if (jobPath) void io.fetch(jobPath, { method: 'DELETE' }).catch(() => undefined);
  };
  const onAbort = () => deleteJob();
  io.signal?.addEventListener('abort', onAbort, { once: true });
  const checkCancelled = () => {
    if (io.signal?.aborted) throw new JobCancelled();
  };

  // The last poll of a failing job is shown together with the error, so the progress panel never flashes it.
  let heldPoll: JobPatch = {};
  let outcome: JobPatch;
  try {
    const submitWith = (photoId: string | null) => {
      const form = new FormData();
      if (photoId !== null) form.append('photo_id', photoId);
      else form.append('file', request.file, request.file.name);
      form.append('name', announcedName(request.personName, morlix));
      form.append('theme', request.theme);
      form.append('font_style', request.fontStyle);
      form.append('lang', request.lang);
      form.append('format', request.format);
      return io.fetch('/api/jobs', { method: 'POST', body: form });
    };

    const photoId = request.photoId ?? null;
    let submit = await submitWith(photoId);
    if (photoId !== null && !submit.ok && submit.status === 404) {
      // The service forgot the photo (its time ran out or it restarted): the file makes the same video.
      const body: unknown = await submit
        .clone()
        .json()
        .catch(() => null);
      if (codeOf(body) === PHOTO_EXPIRED) {
        checkCancelled();
        io.onPhotoExpired?.();
        submit = await submitWith(null);
      }
    }
    if (!submit.ok) throw await refusal(submit, 'errorSubmitFailed', io.road);
    const { job_id: jobId } = (await submit.json()) as { job_id: unknown };
    jobPath = `/api/jobs/${encodeURIComponent(String(jobId))}`;
    if (io.signal?.aborted) deleteJob();
    checkCancelled();
    apply({ jobId: String(jobId) });

    let lastChange = now();
    let lastSeen = '';
    for (;;) {
      await io.wait(POLL_INTERVAL_MS);
      checkCancelled();
      const answer = await io.fetch(jobPath);
      checkCancelled();
      if (!answer.ok) throw await refusal(answer, 'errorStatusFailed', io.road);
      const job = (await answer.json()) as RenderJobAnswer;
      checkCancelled();
      const poll: JobPatch = {
        progress: typeof job.progress === 'number' && job.progress ? job.progress : 0,
        // The panel says each status in the studio's own words; the service's line is not shown.
        message: '',
        status: typeof job.status === 'string' ? job.status : '',
        ...(typeof job.notice === 'string' && job.notice !== '' ? { notice: job.notice } : {}),
      };
      if (job.status === 'FAILED') {
        heldPoll = poll;
        const error = typeof job.error === 'string' && job.error !== '' ? job.error : null;
        throw new JobFailure(noteForAnswer(codeOf(job), error, io.road, 'errorRenderFailed'));
      }
      apply(poll);
      if (job.status === 'COMPLETED') {
        const download = await io.fetch(`${jobPath}/download`);
        checkCancelled();
        if (!download.ok) throw await refusal(download, 'errorDownloadFailed', io.road);
        const video = await download.blob();
        checkCancelled();
        const videoUrl = io.createVideoUrl(video);
        outcome = { videoUrl, playUrl: playUrlFor(io.road, jobPath, videoUrl) };
        break;
      }
      const seen = `${poll.status}:${poll.progress}`;
      if (seen !== lastSeen) {
        lastSeen = seen;
        lastChange = now();
      } else if (now() - lastChange >= STALL_LIMIT_MS) {
        deleteJob();
        throw new JobFailure({ key: 'errorStalled' });
      }
    }
  } catch (error) {
    if (error instanceof JobCancelled) return;
    outcome = { ...heldPoll, error: failureNote(error, io.road) };
  } finally {
    io.signal?.removeEventListener('abort', onAbort);
  }
  apply({ ...outcome, isLoading: false });
}
