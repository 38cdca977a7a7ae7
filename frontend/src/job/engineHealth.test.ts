import { describe, expect, it } from 'vitest';
import { checkEngine } from './engineHealth';

describe('the engine check', () => {
  // Only the engine's own failure, by its code, gives the reason the banner passes on.
  it.each([
    { answer: () => Response.json({ status: 'ok' }), online: true, reason: null },
    {
      answer: () =>
        Response.json(
          { detail: 'The cut-out model is missing.', code: 'engine_unavailable' },
          { status: 500 },
        ),
      online: false,
      reason: 'The cut-out model is missing.',
    },
    {
      answer: () => Response.json({ code: 'engine_unavailable' }, { status: 500 }),
      online: false,
      reason: '',
    },
    {
      answer: () =>
        Response.json({ detail: 'The store is away.', code: 'store_unavailable' }, { status: 503 }),
      online: false,
      reason: null,
    },
    {
      answer: () => Response.json({ detail: 'No code here.' }, { status: 500 }),
      online: false,
      reason: null,
    },
    { answer: () => new Response('<html>Bad Gateway</html>', { status: 502 }), online: false, reason: null },
    { answer: () => Promise.reject(new TypeError('Failed to fetch')), online: false, reason: null },
  ])('answer $# reads as online $online, reason $reason', async ({ answer, online, reason }) => {
    expect(await checkEngine('desktop', () => Promise.resolve().then(answer))).toEqual({ online, reason });
  });
});
