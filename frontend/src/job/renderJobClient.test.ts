import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  runRenderJob,
  sleep,
  type JobPatch,
  type RenderJobIo,
  type RenderJobRequest,
  type RenderJobTexts,
} from './renderJobClient';

const TEXTS: RenderJobTexts = {
  progressRemovingBg: 'Removing background with AI model...',
  morlix: 'Morlix',
  backendConnectionError: 'Could not connect to backend server.',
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
    ...overrides,
  };
}

async function run(steps: Step[], req = request()) {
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
      { isLoading: true, errorText: null, progress: 5, status: 'QUEUED', message: TEXTS.progressRemovingBg },
      { progress: 5, status: 'QUEUED', message: 'Processing...' },
      { progress: 20, status: 'REMOVING_BACKGROUND', message: 'cutting' },
      { progress: 100, status: 'COMPLETED', message: 'Processing...' },
      { videoUrl: 'blob:video-1', isLoading: false },
    ]);
    expect(final).toEqual({ videoUrl: 'blob:video-1', isLoading: false });
    expect(videos[0].type).toBe('video/mp4');
    expect(await videos[0].text()).toBe('mp4 bytes');
  });

  it.each([
    { name: 'ALEX', sent: 'ALEX' },
    { name: '', sent: 'Morlix' },
    { name: '   ', sent: '   ' },
  ])('sends the form fields in order with name "$sent" for "$name"', async ({ name, sent }) => {
    const { calls } = await run([submitted, ...completedWithVideo], request({ personName: name }));
    const form = calls[0].init?.body as FormData;
    const entries = [...form.entries()];
    expect(entries.map(([key]) => key)).toEqual(['file', 'name', 'theme', 'font_style']);
    expect((entries[0][1] as File).name).toBe('portrait.png');
    expect((entries[0][1] as File).type).toBe('image/png');
    expect(entries.slice(1).map(([, value]) => value)).toEqual([sent, 'gold', 'hollow']);
  });

  it.each([
    {
      answer: { status: 'RENDERING_VIDEO' },
      patch: { progress: 0, status: 'RENDERING_VIDEO', message: 'Processing...' },
    },
    {
      answer: { status: 'RENDERING_VIDEO', progress: 0, message: '' },
      patch: { progress: 0, status: 'RENDERING_VIDEO', message: 'Processing...' },
    },
    {
      answer: { progress: 37.5, message: 'half way' },
      patch: { progress: 37.5, status: '', message: 'half way' },
    },
  ])('fills in defaults for $answer', async ({ answer, patch }) => {
    const { patches } = await run([submitted, { json: answer }, ...completedWithVideo]);
    expect(patches[1]).toEqual(patch);
  });

  it('polls without limit while the service never finishes', async () => {
    const { fetch, calls } = scriptedFetch([
      submitted,
      ...Array.from({ length: 200 }, () => ({ json: { status: 'QUEUED' } })),
    ]);
    const patches: JobPatch[] = [];
    void runRenderJob(request(), TEXTS, { fetch, wait: sleep, createVideoUrl: () => '' }, (p) =>
      patches.push(p),
    );
    await vi.advanceTimersByTimeAsync(60_300);
    expect(calls).toHaveLength(101);
    expect(patches.some((patch) => patch.isLoading === false)).toBe(false);
  });
});

describe('failures', () => {
  const html = '<!doctype html><html></html>';
  const parserMessage = async () => {
    try {
      await new Response(html).json();
    } catch (error) {
      return (error as Error).message;
    }
    throw new Error('expected a parse failure');
  };

  it.each<{ title: string; steps: Step[]; banner: string | (() => Promise<string>) }>([
    {
      title: 'submit refused with a string detail',
      steps: [{ status: 400, json: { detail: 'Photo too large' } }],
      banner: 'Photo too large',
    },
    {
      title: 'submit refused with a list detail',
      steps: [{ status: 422, json: { detail: [{ msg: 'field required' }] } }],
      banner: '[{"msg":"field required"}]',
    },
    {
      title: 'submit refused with an empty list detail',
      steps: [{ status: 422, json: { detail: [] } }],
      banner: '[]',
    },
    {
      title: 'submit refused with detail true',
      steps: [{ status: 400, json: { detail: true } }],
      banner: 'true',
    },
    {
      title: 'submit refused with detail 0',
      steps: [{ status: 400, json: { detail: 0 } }],
      banner: 'Failed to submit rendering job.',
    },
    {
      title: 'submit refused with detail false',
      steps: [{ status: 400, json: { detail: false } }],
      banner: 'Failed to submit rendering job.',
    },
    {
      title: 'submit refused with detail null',
      steps: [{ status: 400, json: { detail: null } }],
      banner: 'Failed to submit rendering job.',
    },
    {
      title: 'submit refused with an empty detail',
      steps: [{ status: 400, json: { detail: '' } }],
      banner: 'Failed to submit rendering job.',
    },
    {
      title: 'submit refused with a body that is not JSON',
      steps: [{ status: 502, text: html }],
      banner: 'Failed to submit rendering job.',
    },
    {
      title: 'submit refused with a detail mentioning fetch',
      steps: [{ status: 500, json: { detail: 'could not fetch the model' } }],
      banner: TEXTS.backendConnectionError,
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
      banner: 'Failed to query job status.',
    },
    {
      title: 'status answer that is JSON null',
      steps: [submitted, { json: null }],
      banner: TEXTS.backendConnectionError,
    },
    {
      title: 'download refused',
      steps: [submitted, { json: { status: 'COMPLETED', progress: 100 } }, { status: 404, json: {} }],
      banner: 'Failed to download video.',
    },
    {
      title: 'no answer at all',
      steps: [{ fail: new TypeError('Failed to fetch') }],
      banner: TEXTS.backendConnectionError,
    },
    {
      title: 'a NetworkError while polling',
      steps: [submitted, { fail: new Error('NetworkError when attempting to load resource.') }],
      banner: TEXTS.backendConnectionError,
    },
    {
      title: 'a failure without a message',
      steps: [{ fail: new Error('') }],
      banner: 'An error occurred during video generation.',
    },
    {
      title: 'a failed job with its own error',
      steps: [submitted, { json: { status: 'FAILED', progress: 70, error: 'No face found' } }],
      banner: 'No face found',
    },
    {
      title: 'a failed job without error',
      steps: [submitted, { json: { status: 'FAILED' } }],
      banner: 'Video rendering failed.',
    },
    {
      title: 'a failed job whose error mentions fetch',
      steps: [submitted, { json: { status: 'FAILED', error: 'fetch of weights failed' } }],
      banner: TEXTS.backendConnectionError,
    },
  ])('$title', async ({ steps, banner }) => {
    const { final } = await run(steps);
    const expected = typeof banner === 'function' ? await banner() : banner;
    expect(final).toMatchObject({ errorText: expected, isLoading: false });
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
        message: 'gave up',
        errorText: 'Video rendering failed.',
        isLoading: false,
      },
    ]);
    expect(patches.at(-1)?.status).toBe('FAILED');
  });

  it('uses the texts it started with, whatever language is chosen later', async () => {
    const texts = { ...TEXTS };
    const { fetch } = scriptedFetch([{ fail: new TypeError('Failed to fetch'), delay: 50 }]);
    const patches: JobPatch[] = [];
    const done = runRenderJob(
      request({ personName: '' }),
      texts,
      { fetch, wait: sleep, createVideoUrl: () => '' },
      (p) => patches.push(p),
    );
    Object.assign(texts, { backendConnectionError: 'Impossible de se connecter.' });
    await vi.runAllTimersAsync();
    await done;
    expect(patches.at(-1)?.errorText).toBe('Could not connect to backend server.');
  });
});
