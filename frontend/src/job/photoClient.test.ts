import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CutoutState } from '../studio/cutoutState';
import { PHOTO_POLL_INTERVAL_MS, PHOTO_WAIT_LIMIT_MS, followCutout } from './photoClient';
import { sleep } from './renderJobClient';

type Answer = { status?: number; json?: unknown; fail?: unknown; delay?: number };

const ID = 'c0ffee'.padEnd(64, '0');
const accepted: Answer = { status: 202, json: { photo_id: ID, status: 'PENDING' } };
const pending: Answer = { json: { photo_id: ID, status: 'PENDING', verdict: null } };

/** A service answering from a script; once the script runs out, the last answer repeats. */
function scriptedService(answers: Answer[]) {
  const calls: { path: string; at: number; init?: RequestInit }[] = [];
  let last: Answer | undefined;
  const fetch = (path: string, init?: RequestInit): Promise<Response> => {
    calls.push({ path, at: Date.now(), init });
    const answer = answers.shift() ?? last;
    last = answer;
    if (!answer) return Promise.reject(new Error(`unexpected ${path}`));
    return new Promise<Response>((resolve, reject) =>
      setTimeout(() => {
        if (answer.fail !== undefined) reject(answer.fail);
        else resolve(Response.json(answer.json ?? {}, { status: answer.status ?? 200 }));
      }, answer.delay ?? 0),
    );
  };
  return { fetch, calls };
}

async function follow(answers: Answer[], abortAfterMs?: number) {
  const { fetch, calls } = scriptedService(answers);
  const reports: CutoutState[] = [];
  const abort = new AbortController();
  if (abortAfterMs !== undefined) setTimeout(() => abort.abort(), abortAfterMs);
  const done = followCutout(
    new File(['photo bytes'], 'portrait.png', { type: 'image/png' }),
    { fetch, wait: sleep, road: 'web', signal: abort.signal },
    (cutout) => reports.push(cutout),
  );
  await vi.runAllTimersAsync();
  await done;
  return { calls, reports, last: reports.at(-1) };
}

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

describe('following a cut-out', () => {
  it('sends the photo once, polls until it is ready and reports each step', async () => {
    const { calls, reports } = await follow([
      { ...accepted, delay: 40 },
      pending,
      { ...pending, delay: 30 },
      { json: { photo_id: ID, status: 'READY', verdict: 'small_subject' } },
    ]);
    expect(calls.map((call) => [call.init?.method ?? 'GET', call.path, call.at])).toEqual([
      ['POST', '/api/photos', 0],
      ['GET', `/api/photos/${ID}`, 40 + PHOTO_POLL_INTERVAL_MS],
      ['GET', `/api/photos/${ID}`, 40 + 2 * PHOTO_POLL_INTERVAL_MS],
      ['GET', `/api/photos/${ID}`, 70 + 3 * PHOTO_POLL_INTERVAL_MS],
    ]);
    const form = calls[0].init?.body as FormData;
    expect([...form.keys()]).toEqual(['file']);
    vi.useRealTimers();
    expect(await textOf(form.get('file') as File)).toBe('photo bytes');
    expect(reports).toEqual([
      { phase: 'sending' },
      { phase: 'pending', photoId: ID },
      { phase: 'ready', photoId: ID, verdict: 'small_subject' },
    ]);
  });

  it.each<{ title: string; answers: Answer[]; last: CutoutState; calls?: number }>([
    {
      title: 'a verdict the studio does not know reads as no advice',
      answers: [accepted, { json: { status: 'READY', verdict: 'blurry' } }],
      last: { phase: 'ready', photoId: ID, verdict: null },
    },
    {
      title: 'no subject in the photo refuses it, in the studio’s own words',
      answers: [
        accepted,
        { json: { status: 'FAILED', error: { code: 'no_subject', detail: 'No subject found.' } } },
      ],
      last: { phase: 'refused', note: { key: 'errorNoSubject' } },
    },
    {
      title: 'a photo refused on arrival is refused as a job would be',
      answers: [{ status: 413, json: { detail: 'too large', code: 'photo_too_large' } }],
      last: { phase: 'refused', note: { key: 'errorPhotoTooLarge' } },
    },
    {
      title: 'an engine failure is no verdict on the photo',
      answers: [accepted, { json: { status: 'FAILED', error: { code: 'internal', detail: 'boom' } } }],
      last: { phase: 'unavailable' },
    },
    {
      title: 'a service without cut-outs leaves the ordinary road',
      answers: [{ status: 404, json: { detail: 'Not Found', code: 'not_found' } }],
      last: { phase: 'unavailable' },
    },
    {
      title: 'an unreachable service leaves the ordinary road',
      answers: [{ fail: new TypeError('Failed to fetch') }],
      last: { phase: 'unavailable' },
    },
    {
      title: 'a busy service leaves the ordinary road',
      answers: [{ status: 503, json: { detail: 'busy', code: 'queue_full' } }],
      last: { phase: 'unavailable' },
    },
    {
      title: 'a photo the service already holds is ready at once, without a poll',
      answers: [{ status: 202, json: { photo_id: ID, status: 'READY', verdict: 'close_up' } }],
      last: { phase: 'ready', photoId: ID, verdict: 'close_up' },
      calls: 1,
    },
    {
      title: 'a photo the service already refused is refused at once',
      answers: [
        { status: 202, json: { photo_id: ID, status: 'FAILED', error: { code: 'no_subject', detail: 'x' } } },
      ],
      last: { phase: 'refused', note: { key: 'errorNoSubject' } },
      calls: 1,
    },
    {
      title: 'a photo the service forgot while it was followed',
      answers: [accepted, { status: 404, json: { detail: 'gone', code: 'photo_expired' } }],
      last: { phase: 'expired' },
    },
    {
      title: 'a status that cannot be read keeps the id for the job',
      answers: [accepted, { fail: new TypeError('Failed to fetch') }],
      last: { phase: 'pending', photoId: ID },
    },
  ])('$title', async ({ answers, last, calls }) => {
    const followed = await follow(answers);
    expect(followed.last).toEqual(last);
    if (calls !== undefined) expect(followed.calls).toHaveLength(calls);
  });

  it('stops polling a cut-out that never ends, keeping its id for the job', async () => {
    const { calls, last } = await follow([accepted, pending]);
    expect(last).toEqual({ phase: 'pending', photoId: ID });
    expect(calls.length).toBeGreaterThan(PHOTO_WAIT_LIMIT_MS / PHOTO_POLL_INTERVAL_MS / 2);
    expect(calls.at(-1)?.at).toBeLessThanOrEqual(PHOTO_WAIT_LIMIT_MS + PHOTO_POLL_INTERVAL_MS);
  });

  it('reports nothing and asks nothing more once the photo is replaced', async () => {
    const { calls, reports } = await follow(
      [accepted, pending, { json: { status: 'READY', verdict: 'ok' } }],
      PHOTO_POLL_INTERVAL_MS + 10,
    );
    expect(reports).toEqual([{ phase: 'sending' }, { phase: 'pending', photoId: ID }]);
    expect(calls).toHaveLength(2);
  });
});
