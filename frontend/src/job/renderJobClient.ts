/** The fields of the studio that a render job writes. */
export interface JobPatch {
  isLoading?: boolean;
  errorText?: string | null;
  progress?: number;
  status?: string;
  message?: string;
  videoUrl?: string | null;
}

export interface RenderJobRequest {
  file: File;
  /** The announced name as held by the studio; empty means the default name. */
  personName: string;
  theme: string;
  fontStyle: string;
}

/** Texts taken once from the language active when the job starts. */
export interface RenderJobTexts {
  progressRemovingBg: string;
  morlix: string;
  backendConnectionError: string;
}

export interface RenderJobIo {
  fetch: (input: string, init?: RequestInit) => Promise<Response>;
  wait: (ms: number) => Promise<void>;
  /** Turns the downloaded video into the URL the player shows. */
  createVideoUrl: (video: Blob) => string;
}

export const POLL_INTERVAL_MS = 600;

export const SUBMIT_FAILED = 'Failed to submit rendering job.';
export const STATUS_FAILED = 'Failed to query job status.';
export const DOWNLOAD_FAILED = 'Failed to download video.';
export const RENDER_FAILED = 'Video rendering failed.';
export const GENERIC_FAILURE = 'An error occurred during video generation.';
export const DEFAULT_MESSAGE = 'Processing...';

interface RenderJobAnswer {
  status?: unknown;
  progress?: unknown;
  message?: unknown;
  error?: unknown;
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

/** Maps any failure of the job to the banner text. */
export function failureText(error: unknown, connectionError: string): string {
  const message =
    error !== null &&
    typeof error === 'object' &&
    typeof (error as { message?: unknown }).message === 'string'
      ? (error as { message: string }).message
      : '';
  const isTypeError =
    error instanceof TypeError ||
    (error !== null && typeof error === 'object' && (error as { name?: unknown }).name === 'TypeError');
  // A TypeError is what fetch raises when no answer arrives at all.
  if (isTypeError || message.includes('fetch') || message.includes('NetworkError')) return connectionError;
  return message === '' ? GENERIC_FAILURE : message;
}

class JobFailure extends Error {}

/**
 * Runs one render job from submit to download. The caller has already checked that a job may start.
 * Every state change goes through `apply`; a patch is applied as one update.
 */
export async function runRenderJob(
  request: RenderJobRequest,
  texts: RenderJobTexts,
  io: RenderJobIo,
  apply: (patch: JobPatch) => void,
): Promise<void> {
  // Texts keep the language of the moment the job started.
  const { progressRemovingBg, morlix, backendConnectionError } = texts;
  apply({ isLoading: true, errorText: null, progress: 5, status: 'QUEUED', message: progressRemovingBg });

  // The last poll of a failing job is shown together with the error, so the progress panel never flashes it.
  let heldPoll: JobPatch = {};
  let outcome: JobPatch;
  try {
    const form = new FormData();
    form.append('file', request.file, request.file.name);
    form.append('name', request.personName !== '' ? request.personName : morlix);
    form.append('theme', request.theme);
    form.append('font_style', request.fontStyle);

    const submit = await io.fetch('/api/jobs', { method: 'POST', body: form });
    if (!submit.ok) {
      let text = SUBMIT_FAILED;
      try {
        text = detailText(await submit.json()) ?? SUBMIT_FAILED;
      } catch {
        // A body that is not JSON carries no detail.
      }
      throw new JobFailure(text);
    }
    const { job_id: jobId } = (await submit.json()) as { job_id: unknown };
    const jobPath = `/api/jobs/${String(jobId)}`;

    for (;;) {
      await io.wait(POLL_INTERVAL_MS);
      const answer = await io.fetch(jobPath);
      if (!answer.ok) throw new JobFailure(STATUS_FAILED);
      const job = (await answer.json()) as RenderJobAnswer;
      const poll: JobPatch = {
        progress: typeof job.progress === 'number' && job.progress ? job.progress : 0,
        message: typeof job.message === 'string' && job.message !== '' ? job.message : DEFAULT_MESSAGE,
        status: typeof job.status === 'string' ? job.status : '',
      };
      if (job.status === 'FAILED') {
        heldPoll = poll;
        throw new JobFailure(typeof job.error === 'string' && job.error !== '' ? job.error : RENDER_FAILED);
      }
      apply(poll);
      if (job.status === 'COMPLETED') {
        const download = await io.fetch(`${jobPath}/download`);
        if (!download.ok) throw new JobFailure(DOWNLOAD_FAILED);
        outcome = { videoUrl: io.createVideoUrl(await download.blob()) };
        break;
      }
    }
  } catch (error) {
    outcome = { ...heldPoll, errorText: failureText(error, backendConnectionError) };
  }
  apply({ ...outcome, isLoading: false });
}
