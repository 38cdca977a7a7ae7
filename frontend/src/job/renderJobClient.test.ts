import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { StudioNote } from '../studio/studioState';
import {
  POLL_INTERVAL_MS,
  runRenderJob,
  sleep,
  type JobPatch,
  type RenderJobIo,
  type RenderJobRequest,
  type RenderJobTexts,
} from './renderJobClient';
import type { Road } from './failureNotes';

const TEXTS: RenderJobTexts = {
  progressRemovingBg: 'Removing background with AI model...',
  morlix: 'Morlix',
};

type Step = { delay?: number } & (
  { status?: number; json: unknown } | { status?: number; text: string } | { fail: unknown }
);

interface Call {
  path: string;
  init?: RequestInit;
  at: number;
}

/** A fetch that answers from a script, each answer after its own delay on the (fake) clock. */
function scriptedFetch(steps: Step[]) {
  const calls: Call[] = [];
  const fetch = (path: string, init?: RequestInit): Promise<Response> => {
    calls.push({ path, init, at: Date.now() });
    const step = steps.shift();
    if (!step) return Promise.reject(new Error(`unexpected request ${path}`));
    return new Promise<Response>((resolve, reject) => {
      setTimeout(() => {
        if ('fail' in step) reject(step.fail);
        else if ('json' in step)
          resolve(
            new Response(JSON.stringify(step.json), {
              status: step.status ?? 200,
              headers: { 'content-type': 'application/json' },
            }),
          );
        else
          resolve(
            new Response(step.text, { status: step.status ?? 200, headers: { 'content-type': 'video/mp4' } }),
          );
      }, step.delay ?? 0);
    });
  };
  return { fetch, calls };
}

function request(overrides: Partial<RenderJobRequest> = {}): RenderJobRequest {
  return {
    file: new File(['png bytes'], 'portrait.png', { type: 'image/png' }),
    personName: 'ALEX',
    theme: 'gold',
    fontStyle: 'hollow',
    lang: 'tr',
    format: 'portrait',
    ...overrides,
  };
}

async function run(steps: Step[], req = request(), road: Road = 'web') {
  const { fetch, calls } = scriptedFetch(steps);
  const patches: JobPatch[] = [];
  const videos: Blob[] = [];
  const io: RenderJobIo = {
    fetch,
    wait: sleep,
    createVideoUrl: (video) => {
      videos.push(video);
      return 'blob:video-1';
    },
    road,
  };
  const done = runRenderJob(req, TEXTS, io, (patch) => patches.push(patch));
  await vi.runAllTimersAsync();
  await done;
  return { calls, patches, videos, final: patches.at(-1) };
}

const submitted: Step = { json: { job_id: 'abc' } };
const completedWithVideo: Step[] = [{ json: { status: 'COMPLETED', progress: 100 } }, { text: 'mp4 bytes' }];

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});
afterEach(() => {
  vi.useRealTimers();
});

/** The page's files have no text() here; a reader gets their bytes the old way. */
function textOf(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('unreadable'));
    reader.readAsText(file);
  });
}

describe('a successful job', () => {
  it('starts in one step, polls 600 ms after each answer and downloads the video', async () => {
    const { calls, patches, videos, final } = await run([
      { ...submitted, delay: 100 },
      { json: { status: 'QUEUED', progress: 5 }, delay: 300 },
      { json: { status: 'REMOVING_BACKGROUND', progress: 20, message: 'cutting' } },
      ...completedWithVideo,
    ]);
    expect(calls.map((call) => [call.path, call.at])).toEqual([
      ['/api/jobs', 0],
      ['/api/jobs/abc', 700],
      ['/api/jobs/abc', 1600],
      ['/api/jobs/abc', 2200],
      ['/api/jobs/abc/download', 2200],
    ]);
    expect(calls[0].init?.method).toBe('POST');
    expect(calls.slice(1).every((call) => call.init === undefined)).toBe(true);
    expect(patches).toEqual([
      { jobId: 'abc' },
      { progress: 5, status: 'QUEUED', message: '' },
      { progress: 20, status: 'REMOVING_BACKGROUND', message: '' },
      { progress: 100, status: 'COMPLETED', message: '' },
      { videoUrl: 'blob:video-1', playUrl: 'blob:video-1', isLoading: false },
    ]);
    expect(final).toEqual({ videoUrl: 'blob:video-1', playUrl: 'blob:video-1', isLoading: false });
    expect(videos[0].type).toBe('video/mp4');
    expect(await videos[0].text()).toBe('mp4 bytes');
  });

  it.each([
    { name: 'ALEX', sent: 'ALEX' },
    { name: '', sent: 'Morlix' },
    // Blank reads as no name everywhere (preview, file name), so the service gets the default name too.
    { name: '   ', sent: 'Morlix' },
    { name: ' AL ', sent: ' AL ' },
  ])('sends the form fields in order with name "$sent" for "$name"', async ({ name, sent }) => {
    const { calls } = await run([submitted, ...completedWithVideo], request({ personName: name }));
    const form = calls[0].init?.body as FormData;
    const entries = [...form.entries()];
    expect(entries.map(([key]) => key)).toEqual(['file', 'name', 'theme', 'font_style', 'lang', 'format']);
    expect((entries[0][1] as File).name).toBe('portrait.png');
    expect((entries[0][1] as File).type).toBe('image/png');
    expect(entries.slice(1).map(([, value]) => value)).toEqual([sent, 'gold', 'hollow', 'tr', 'portrait']);
  });

  // The service's own status line never reaches the panel: the studio words every status itself.
  it.each([
    {
      answer: { status: 'RENDERING_VIDEO' },
      patch: { progress: 0, status: 'RENDERING_VIDEO', message: '' },
    },
    {
      answer: { status: 'QUEUED', progress: 0, message: 'Waiting for a free renderer...' },
      patch: { progress: 0, status: 'QUEUED', message: '' },
    },
    {
      answer: { progress: 37.5, message: 'half way' },
      patch: { progress: 37.5, status: '', message: '' },
    },
    {
      answer: { status: 'RENDERING_VIDEO', progress: 35, notice: 'renderer_lost' },
      patch: { progress: 35, status: 'RENDERING_VIDEO', message: '', notice: 'renderer_lost' },
    },
  ])('fills in defaults for $answer', async ({ answer, patch }) => {
    const { patches } = await run([submitted, { json: answer }, ...completedWithVideo]);
    expect(patches[1]).toEqual(patch);
  });

  it('plays the video from the app origin on the desktop road, keeping the object URL for saving', async () => {
    const { final } = await run([submitted, ...completedWithVideo], request(), 'desktop');
    expect(final).toEqual({ videoUrl: 'blob:video-1', playUrl: '/api/jobs/abc/download', isLoading: false });
  });
});

describe('a job that stops changing', () => {
  async function stalled(answers: unknown[]) {
    const { fetch, calls } = scriptedFetch([submitted, ...answers.map((json) => ({ json })), { json: {} }]);
    const patches: JobPatch[] = [];
    const done = runRenderJob(
      request(),
      TEXTS,
      { fetch, wait: sleep, createVideoUrl: () => '', road: 'web' },
      (p) => patches.push(p),
    );
    await vi.advanceTimersByTimeAsync(120_000);
    await done;
    return { calls, patches };
  }

  it('is given up after 60 s without progress: polling stops, the job is deleted, the banner says why', async () => {
    const { calls, patches } = await stalled(
      Array.from({ length: 110 }, () => ({ status: 'QUEUED', progress: 5 })),
    );
    const polls = calls.filter((call) => call.path === '/api/jobs/abc' && call.init === undefined);
    // The first answer starts the clock; the one a minute later, unchanged, is the last.
    const waited = (polls.at(-1)?.at ?? 0) - polls[0].at;
    expect(waited).toBeGreaterThanOrEqual(60_000);
    expect(waited).toBeLessThan(60_000 + POLL_INTERVAL_MS);
    expect(calls.at(-1)).toMatchObject({ path: '/api/jobs/abc', init: { method: 'DELETE' } });
    expect(patches.at(-1)).toMatchObject({ error: { key: 'errorStalled' }, isLoading: false });
  });

  it('keeps waiting while the progress moves, however long the job takes', async () => {
    const moving = Array.from({ length: 150 }, (_, i) => ({
      status: 'RENDERING_VIDEO',
      progress: 35 + (i % 60),
    }));
    const { patches } = await stalled([...moving, { status: 'COMPLETED', progress: 100 }]);
    expect(patches.some((patch) => patch.error !== undefined)).toBe(false);
  });
});

describe('cancelling', () => {
  it('deletes the job on the service and applies nothing more', async () => {
    const { fetch, calls } = scriptedFetch([
      submitted,
      { json: { status: 'REMOVING_BACKGROUND', progress: 6 } },
      { json: { status: 'REMOVING_BACKGROUND', progress: 7 } },
      { json: {} },
    ]);
    const abort = new AbortController();
    const patches: JobPatch[] = [];
    const done = runRenderJob(
      request(),
      TEXTS,
      { fetch, wait: sleep, createVideoUrl: () => '', road: 'web', signal: abort.signal },
      (p) => patches.push(p),
    );
    await vi.advanceTimersByTimeAsync(700);
    abort.abort();
    await vi.runAllTimersAsync();
    await done;
    expect(calls.map((call) => [call.path, call.init?.method ?? 'GET'])).toEqual([
      ['/api/jobs', 'POST'],
      ['/api/jobs/abc', 'GET'],
      ['/api/jobs/abc', 'DELETE'],
    ]);
    expect(patches).toEqual([{ jobId: 'abc' }, { progress: 6, status: 'REMOVING_BACKGROUND', message: '' }]);
  });

  it('deletes a job cancelled before the service named it, once the name arrives', async () => {
    const { fetch, calls } = scriptedFetch([{ ...submitted, delay: 300 }, { json: {} }]);
    const abort = new AbortController();
    const patches: JobPatch[] = [];
    const done = runRenderJob(
      request(),
      TEXTS,
      { fetch, wait: sleep, createVideoUrl: () => '', road: 'web', signal: abort.signal },
      (p) => patches.push(p),
    );
    abort.abort();
    await vi.runAllTimersAsync();
    await done;
    expect(calls.map((call) => [call.path, call.init?.method])).toEqual([
      ['/api/jobs', 'POST'],
      ['/api/jobs/abc', 'DELETE'],
    ]);
    expect(patches).toEqual([]);
  });
});

describe('failures', () => {
  const html = '<!doctype html><html></html>';
  const parserMessage = async (): Promise<StudioNote> => {
    try {
      await new Response(html).json();
    } catch (error) {
      return { detail: (error as Error).message };
    }
    throw new Error('expected a parse failure');
  };

  type Banner = StudioNote | (() => Promise<StudioNote>);
  it.each<{ title: string; steps: Step[]; banner: Banner; road?: Road }>([
    {
      title: 'submit refused with a string detail',
      steps: [{ status: 400, json: { detail: 'Photo too large' } }],
      banner: { key: 'errorSubmitFailed' },
    },
    {
      title: 'submit refused with a list detail',
      steps: [{ status: 422, json: { detail: [{ msg: 'field required' }] } }],
      banner: { key: 'errorSubmitFailed' },
    },
    {
      title: 'submit refused with an empty list detail',
      steps: [{ status: 422, json: { detail: [] } }],
      banner: { key: 'errorSubmitFailed' },
    },
    {
      title: 'submit refused with detail true',
      steps: [{ status: 400, json: { detail: true } }],
      banner: { key: 'errorSubmitFailed' },
    },
    {
      title: 'submit refused with detail 0',
      steps: [{ status: 400, json: { detail: 0 } }],
      banner: { key: 'errorSubmitFailed' },
    },
    {
      title: 'submit refused with detail false',
      steps: [{ status: 400, json: { detail: false } }],
      banner: { key: 'errorSubmitFailed' },
    },
    {
      title: 'submit refused with detail null',
      steps: [{ status: 400, json: { detail: null } }],
      banner: { key: 'errorSubmitFailed' },
    },
    {
      title: 'submit refused with an empty detail',
      steps: [{ status: 400, json: { detail: '' } }],
      banner: { key: 'errorSubmitFailed' },
    },
    {
      title: 'submit refused with a body that is not JSON',
      steps: [{ status: 502, text: html }],
      banner: { key: 'errorSubmitFailed' },
    },
    {
      title: 'submit refused with a detail mentioning fetch',
      steps: [{ status: 500, json: { detail: 'could not fetch the model' } }],
      banner: { key: 'errorSubmitFailed' },
    },
    {
      title: 'submit refused with a known code: the studio says it in its own words',
      steps: [
        { status: 413, json: { detail: 'The photo is too large: at most 15 MB.', code: 'photo_too_large' } },
      ],
      banner: { key: 'errorPhotoTooLarge' },
    },
    {
      title: 'submit refused with an unknown code: the studio words what failed, not the service',
      steps: [{ status: 400, json: { detail: 'Something new.', code: 'brand_new' } }],
      banner: { key: 'errorSubmitFailed' },
    },
    {
      title: 'a full queue',
      steps: [{ status: 503, json: { detail: 'The render queue is full.', code: 'queue_full' } }],
      banner: { key: 'errorQueueFull' },
    },
    {
      title: 'the desktop engine that could not start, with its reason',
      steps: [{ status: 500, json: { detail: 'The cut-out model is missing.', code: 'engine_unavailable' } }],
      banner: { key: 'engineStartFailed', reason: 'The cut-out model is missing.' },
      road: 'desktop',
    },
    {
      title: 'the desktop engine that could not start and said nothing',
      steps: [{ status: 500, json: { code: 'engine_unavailable' } }],
      banner: { key: 'engineStartFailed', reason: '' },
      road: 'desktop',
    },
    {
      title: "the web service's engine that could not start: no word of a built-in engine nor its detail",
      steps: [{ status: 500, json: { detail: 'The cut-out model is missing.', code: 'engine_unavailable' } }],
      banner: { key: 'errorEngineUnavailable' },
    },
    {
      title: 'an uncoded server failure on the desktop is not taken for the engine',
      steps: [{ status: 500, json: { detail: 'The cut-out model is missing.' } }],
      banner: { key: 'errorSubmitFailed' },
      road: 'desktop',
    },
    {
      title: 'a coded server failure on the desktop is not an engine start failure',
      steps: [{ status: 500, json: { detail: 'Encoder broke.', code: 'internal' } }],
      banner: { key: 'errorInternal' },
      road: 'desktop',
    },
    { title: 'submit answered with a page instead of JSON', steps: [{ text: html }], banner: parserMessage },
    {
      title: 'status answered with a page instead of JSON',
      steps: [submitted, { text: html }],
      banner: parserMessage,
    },
    {
      title: 'status request refused',
      steps: [submitted, { status: 500, json: {} }],
      banner: { key: 'errorStatusFailed' },
    },
    {
      title: 'status of a job the service no longer knows',
      steps: [submitted, { status: 404, json: { detail: 'No such job.', code: 'not_found' } }],
      banner: { key: 'errorNotFound' },
    },
    {
      title: 'status answer that is JSON null',
      steps: [submitted, { json: null }],
      banner: { key: 'serviceUnreachable' },
    },
    {
      title: 'download refused',
      steps: [submitted, { json: { status: 'COMPLETED', progress: 100 } }, { status: 404, json: {} }],
      banner: { key: 'errorDownloadFailed' },
    },
    {
      title: 'no answer at all',
      steps: [{ fail: new TypeError('Failed to fetch') }],
      banner: { key: 'serviceUnreachable' },
    },
    {
      title: 'no answer at all on the desktop',
      steps: [{ fail: new TypeError('Load failed') }],
      banner: { key: 'engineStartFailed', reason: '' },
      road: 'desktop',
    },
    {
      title: 'a NetworkError while polling',
      steps: [submitted, { fail: new Error('NetworkError when attempting to load resource.') }],
      banner: { key: 'serviceUnreachable' },
    },
    {
      title: 'a failure without a message',
      steps: [{ fail: new Error('') }],
      banner: { key: 'errorGeneric' },
    },
    {
      title: 'a failed job with its own error and no code',
      steps: [submitted, { json: { status: 'FAILED', progress: 70, error: 'No face found' } }],
      banner: { key: 'errorRenderFailed' },
    },
    {
      title: 'a failed job with a known code',
      steps: [
        submitted,
        { json: { status: 'FAILED', progress: 8, error: 'No subject found.', code: 'no_subject' } },
      ],
      banner: { key: 'errorNoSubject' },
    },
    {
      title: 'a job cancelled elsewhere',
      steps: [submitted, { json: { status: 'FAILED', error: 'The job was cancelled.', code: 'cancelled' } }],
      banner: { key: 'errorCancelled' },
    },
    {
      title: 'a failed job without error',
      steps: [submitted, { json: { status: 'FAILED' } }],
      banner: { key: 'errorRenderFailed' },
    },
    {
      title: 'a failed job whose error mentions fetch',
      steps: [submitted, { json: { status: 'FAILED', error: 'fetch of weights failed' } }],
      banner: { key: 'errorRenderFailed' },
    },
  ])('$title', async ({ steps, banner, road }) => {
    const { final } = await run(steps, request(), road);
    const expected = typeof banner === 'function' ? await banner() : banner;
    expect(final).toMatchObject({ error: expected, isLoading: false });
    expect(final?.videoUrl).toBeUndefined();
  });

  it('applies the failing status, its error and the end of loading in one update', async () => {
    const { patches } = await run([
      submitted,
      { json: { status: 'RENDERING_VIDEO', progress: 60 } },
      { json: { status: 'FAILED', progress: 70, message: 'gave up' } },
    ]);
    expect(patches.filter((patch) => patch.status === 'FAILED')).toEqual([
      {
        progress: 70,
        status: 'FAILED',
        message: '',
        error: { key: 'errorRenderFailed' },
        isLoading: false,
      },
    ]);
    expect(patches.at(-1)?.status).toBe('FAILED');
  });

  it('uses the texts it started with, whatever language is chosen later', async () => {
    const texts = { ...TEXTS };
    const { fetch, calls } = scriptedFetch([{ ...submitted, delay: 50 }, ...completedWithVideo]);
    const done = runRenderJob(
      request({ personName: '' }),
      texts,
      { fetch, wait: sleep, createVideoUrl: () => '', road: 'web' },
      () => undefined,
    );
    Object.assign(texts, { morlix: 'Autre' });
    await vi.runAllTimersAsync();
    await done;
    expect((calls[0].init?.body as FormData).get('name')).toBe('Morlix');
  });
});

describe('a photo the service already holds', () => {
  const expired: Step = {
    status: 404,
    json: { detail: 'This photo is no longer held.', code: 'photo_expired' },
  };
  const fieldsOf = (call: Call) => [...(call.init?.body as FormData).entries()];

  it('is named by its id, and the file is not sent', async () => {
    const { calls, final } = await run(
      [submitted, ...completedWithVideo],
      request({ photoId: 'f'.repeat(64) }),
    );
    const fields = fieldsOf(calls[0]);
    expect(fields.map(([key]) => key)).toEqual(['photo_id', 'name', 'theme', 'font_style', 'lang', 'format']);
    expect(fields[0][1]).toBe('f'.repeat(64));
    expect(final).toEqual({ videoUrl: 'blob:video-1', playUrl: 'blob:video-1', isLoading: false });
  });

  it('that has expired is sent again as the file, without a word to the user', async () => {
    const { fetch, calls } = scriptedFetch([expired, submitted, ...completedWithVideo]);
    const patches: JobPatch[] = [];
    let told = 0;
    const done = runRenderJob(
      request({ photoId: 'a1' }),
      TEXTS,
      {
        fetch,
        wait: sleep,
        createVideoUrl: () => 'blob:video-1',
        road: 'web',
        onPhotoExpired: () => told++,
      },
      (patch) => patches.push(patch),
    );
    await vi.runAllTimersAsync();
    await done;
    expect(calls.map((call) => call.path)).toEqual([
      '/api/jobs',
      '/api/jobs',
      '/api/jobs/abc',
      '/api/jobs/abc/download',
    ]);
    expect(fieldsOf(calls[0])[0]).toEqual(['photo_id', 'a1']);
    const resent = fieldsOf(calls[1]);
    expect(resent.map(([key]) => key)).toEqual(['file', 'name', 'theme', 'font_style', 'lang', 'format']);
    vi.useRealTimers();
    expect(await textOf(resent[0][1] as File)).toBe('png bytes');
    expect(told).toBe(1);
    expect(patches.some((patch) => patch.error)).toBe(false);
    expect(patches.at(-1)).toEqual({ videoUrl: 'blob:video-1', playUrl: 'blob:video-1', isLoading: false });
  });

  it.each([
    { title: 'a job not found', step: { status: 404, json: { detail: 'gone', code: 'not_found' } } },
    { title: 'a full queue', step: { status: 503, json: { detail: 'busy', code: 'queue_full' } } },
  ])('is not sent again as the file after $title', async ({ step }) => {
    const { calls, final } = await run([step], request({ photoId: 'a1' }));
    expect(calls).toHaveLength(1);
    expect(final?.error).toBeDefined();
  });
});
