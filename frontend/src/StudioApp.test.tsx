import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import { SoundEngine } from './audio/SoundEngine';
import { ENGINE_RECHECK_MS } from './job/engineHealth';
import { StudioApp } from './StudioApp';
import { pngFile, settleUntil, stubFetch } from './testing/studioTestKit';

let sounds: { sound: string; muted: boolean }[];
let created: string[];
let revoked: string[];

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Rendering the whole screen can be slow on a busy shared machine; no test here measures time.
vi.setConfig({ testTimeout: 30_000 });

beforeEach(() => {
  localStorage.clear();
  document.documentElement.className = '';
  sounds = [];
  created = [];
  revoked = [];
  SoundEngine.isMuted = false;
  vi.spyOn(SoundEngine, 'playClickSound').mockImplementation(
    () => void sounds.push({ sound: 'click', muted: SoundEngine.isMuted }),
  );
  vi.spyOn(SoundEngine, 'playWobbleSound').mockImplementation(() => undefined);
  vi.spyOn(SoundEngine, 'playSuccessFanfare').mockImplementation(() => undefined);
  let n = 0;
  URL.createObjectURL = (blob: Blob) => {
    const url = `blob:http://studio.test/${++n}-${blob instanceof File ? blob.name : 'blob'}`;
    created.push(url);
    return url;
  };
  URL.revokeObjectURL = (url: string) => {
    if (revoked.includes(url)) throw new Error(`revoked twice: ${url}`);
    revoked.push(url);
  };
  vi.spyOn(navigator, 'language', 'get').mockReturnValue('en-US');
  stubFetch(() => new Promise<Response>(() => undefined));
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  SoundEngine.isMuted = false;
});

const languageButton = (label: string) => screen.getByText(label).closest('button') as HTMLButtonElement;

const png = (name = 'photo.png') => pngFile(name);

const alertText = () => screen.queryByRole('alert')?.textContent ?? null;

/** Drops a file and waits until the studio has taken it (a new URL) or refused it (a new banner). */
async function drop(file: File) {
  const urls = created.length;
  const banner = alertText();
  fireEvent.drop(screen.getByTestId('drop-zone'), { dataTransfer: { files: [file] } });
  await settleUntil(() => created.length !== urls || alertText() !== banner);
}

describe('colour scheme', () => {
  it.each([
    { stored: null, dark: true, written: 'dark' },
    { stored: 'dark', dark: true, written: 'dark' },
    { stored: 'light', dark: false, written: 'light' },
    { stored: 'sepia', dark: false, written: 'light' },
  ])('stored $stored starts dark=$dark and writes $written', ({ stored, dark, written }) => {
    if (stored !== null) localStorage.setItem('morlix_color_theme', stored);
    render(<StudioApp />);
    expect(document.documentElement.classList.contains('dark')).toBe(dark);
    expect(localStorage.getItem('morlix_color_theme')).toBe(written);
  });

  it('toggles with a click sound first, and remembers the choice', () => {
    render(<StudioApp />);
    fireEvent.click(screen.getByRole('button', { name: 'Switch to Light Mode' }));
    expect(document.documentElement.classList.contains('dark')).toBe(false);
    expect(localStorage.getItem('morlix_color_theme')).toBe('light');
    expect(screen.getByRole('button', { name: 'Switch to Dark Mode' }).title).toBe('Dark Mode');
    expect(sounds).toHaveLength(1);
  });
});

describe('language', () => {
  it('starts from the preferred language without storing it, and stores a picked one', async () => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('tr-TR');
    render(<StudioApp />);
    expect(await screen.findByText('MORLIX MOTORU HAZIR')).toBeTruthy();
    expect(localStorage.getItem('morlix_lang')).toBeNull();
    fireEvent.click(languageButton('FR'));
    expect(screen.getByText('MOTEUR MORLIX PRÊT')).toBeTruthy();
    expect(localStorage.getItem('morlix_lang')).toBe('fr');
    expect(sounds).toHaveLength(1);
  });

  it.each([
    { lang: 'tr', typed: 'istanbul', line: 'İSTANBUL', fieldLang: null },
    { lang: 'en', typed: 'istanbul', line: 'ISTANBUL', fieldLang: null },
    // Letters only Turkish writes make the name Turkish in any studio.
    { lang: 'en', typed: 'Çiğdem Yıldız', line: 'ÇİĞDEM YILDIZ', fieldLang: 'tr' },
    { lang: 'fr', typed: 'ilkay şen', line: 'İLKAY ŞEN', fieldLang: 'tr' },
  ] as const)(
    '$lang: "$typed" stays as typed in the field and is announced as "$line"',
    ({ lang, typed, line, fieldLang }) => {
      localStorage.setItem('morlix_lang', lang);
      render(<StudioApp />);
      const input = screen.getByRole('textbox') as HTMLInputElement;
      fireEvent.input(input, { target: { value: typed } });
      // The field shows its upper case through CSS in the name's own language, its value untouched.
      expect(input.value).toBe(typed);
      expect(input.getAttribute('lang')).toBe(fieldLang);
      expect(screen.getByTestId('reveal-line').textContent).toContain(` ${line}!`);
      expect(screen.getByText(`${[...line].length}/30`, { exact: false })).toBeTruthy();
    },
  );

  // The limit is the service's, in code points of the name it receives: an emoji is one, never half of one.
  it.each([
    { typed: 'a'.repeat(31), kept: 'a'.repeat(30), count: 30 },
    { typed: '😀'.repeat(30), kept: '😀'.repeat(30), count: 30 },
    { typed: `${'a'.repeat(29)}😀😀`, kept: `${'a'.repeat(29)}😀`, count: 30 },
    { typed: `${'a'.repeat(29)}ß`, kept: 'a'.repeat(29), count: 29 },
  ])('keeps "$kept" of "$typed", counted $count', ({ typed, kept, count }) => {
    localStorage.setItem('morlix_lang', 'en');
    render(<StudioApp />);
    const input = screen.getByRole('textbox') as HTMLInputElement;
    fireEvent.input(input, { target: { value: typed } });
    expect(input.value).toBe(kept);
    expect(screen.getByText(`${count}/30 chars`)).toBeTruthy();
    expect(screen.getByTestId('reveal-line').textContent).toContain(` ${kept.toUpperCase()}!`);
  });

  it('shows an error in the active language, also after a switch', async () => {
    render(<StudioApp />);
    await drop(new File(['%PDF'], 'paper.pdf', { type: 'application/pdf' }));
    expect(screen.getByRole('alert').textContent).toBe('Please select a valid image file (PNG, JPG, WEBP).');
    fireEvent.click(languageButton('FR'));
    expect(screen.getByRole('alert').textContent).toBe(
      'Veuillez sélectionner un fichier image valide (PNG, JPG, WEBP).',
    );
  });
});

describe('mute', () => {
  it('mutes silently and clicks once, audibly, when sound comes back', () => {
    render(<StudioApp />);
    fireEvent.click(screen.getByRole('button', { name: 'Mute audio' }));
    expect(SoundEngine.isMuted).toBe(true);
    expect(sounds).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Unmute audio' }));
    expect(SoundEngine.isMuted).toBe(false);
    expect(sounds).toEqual([{ sound: 'click', muted: false }]);
  });
});

describe('install offer', () => {
  function offer(outcome: string) {
    const event = new Event('beforeinstallprompt', { cancelable: true });
    const prompt = vi.fn(async () => undefined);
    Object.assign(event, { prompt, userChoice: Promise.resolve({ outcome }) });
    return { event, prompt };
  }

  it.each([
    { outcome: 'dismissed', stays: true },
    { outcome: 'accepted', stays: false },
  ])('a $outcome prompt leaves the button: $stays', async ({ outcome, stays }) => {
    render(<StudioApp />);
    expect(screen.queryByRole('button', { name: 'Install App' })).toBeNull();
    const { event, prompt } = offer(outcome);
    act(() => void window.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Install App' })));
    await act(async () => undefined);
    expect(prompt).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('button', { name: 'Install App' }) !== null).toBe(stays);
  });

  it('never shows in a standalone window', () => {
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: query === '(display-mode: standalone)' }));
    render(<StudioApp />);
    act(() => void window.dispatchEvent(offer('accepted').event));
    expect(screen.queryByRole('button', { name: 'Install App' })).toBeNull();
  });
});

describe('photo intake and object URLs', () => {
  it('takes the first dropped image, replaces it on a new drop and refuses a PDF', async () => {
    render(<StudioApp />);
    await drop(png('a.png'));
    const first = created[0];
    expect((screen.getByAltText('Subject Preview') as HTMLImageElement).src).toBe(first);
    expect(sounds).toHaveLength(1);

    await drop(new File(['%PDF'], 'paper.pdf', { type: 'application/pdf' }));
    expect(screen.getByRole('alert').textContent).toBe('Please select a valid image file (PNG, JPG, WEBP).');
    expect((screen.getByAltText('Subject Preview') as HTMLImageElement).src).toBe(first);
    expect(sounds).toHaveLength(1);

    await drop(png('b.png'));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(revoked).toEqual([first]);
    expect((screen.getByAltText('Subject Preview') as HTMLImageElement).src).toBe(created[1]);
  });

  it('opens the picker from the zone by click, Enter and Space, also to change a chosen photo', async () => {
    render(<StudioApp />);
    const zone = () => screen.getByTestId('drop-zone');
    const input = zone().querySelector('input[type=file]') as HTMLInputElement;
    const opened = vi.spyOn(input, 'click');
    fireEvent.click(zone());
    expect(opened).toHaveBeenCalledTimes(1);
    Object.defineProperty(input, 'files', { value: [png('picked.png')], configurable: true });
    fireEvent.change(input);
    await settleUntil(() => created.length === 1);
    expect(created).toEqual(['blob:http://studio.test/1-picked.png']);
    fireEvent.click(zone());
    fireEvent.keyDown(zone(), { key: 'Enter' });
    fireEvent.keyDown(zone(), { key: ' ' });
    expect(opened).toHaveBeenCalledTimes(4);
    Object.defineProperty(input, 'files', { value: [png('second.png')], configurable: true });
    fireEvent.change(input);
    await settleUntil(() => created.length === 2);
    expect((screen.getByAltText('Subject Preview') as HTMLImageElement).src).toBe(
      'blob:http://studio.test/2-second.png',
    );
  });

  // Only the first bytes count: a name or a media type proves nothing.
  it.each([
    { title: 'a text file', file: new File(['hello'], 'notes.txt', { type: 'text/plain' }) },
    { title: 'junk named .png', file: new File(['\x00\x01junk bytes'], 'fake.png', { type: 'image/png' }) },
    { title: 'an empty file', file: new File([], 'empty.jpg', { type: 'image/jpeg' }) },
    { title: 'a GIF', file: new File(['GIF89a....'], 'anim.gif', { type: 'image/gif' }) },
  ])('refuses $title, keeps the photo before it and leaves Generate as it was', async ({ file }) => {
    render(<StudioApp />);
    await drop(png('real.png'));
    await drop(file);
    expect(screen.getByRole('alert').textContent).toBe('Please select a valid image file (PNG, JPG, WEBP).');
    expect((screen.getByAltText('Subject Preview') as HTMLImageElement).src).toBe(created[0]);
    expect(created).toHaveLength(1);
    expect(screen.getAllByRole('button', { name: 'GENERATE VIDEO' })[0].hasAttribute('disabled')).toBe(false);
  });

  it.each([
    { title: 'JPEG', bytes: [0xff, 0xd8, 0xff, 0xe0, 0, 0x10] },
    {
      title: 'WebP',
      bytes: [...'RIFF']
        .map((c) => c.charCodeAt(0))
        .concat(
          [0, 0, 0, 0],
          [...'WEBP'].map((c) => c.charCodeAt(0)),
        ),
    },
  ])('takes a $title whatever it is called', async ({ bytes }) => {
    render(<StudioApp />);
    await drop(new File([new Uint8Array(bytes)], 'no-extension', { type: '' }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByAltText('Subject Preview')).toBeTruthy();
  });
});

describe('starting a job', () => {
  it('Control or Command + Enter starts exactly one job, only with a photo', async () => {
    const submit = deferred<Response>();
    const { apiCalls } = stubFetch((path: string) =>
      path === '/api/jobs' ? submit.promise : Promise.reject(new Error('unexpected')),
    );
    render(<StudioApp />);
    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true });
    expect(apiCalls).toHaveLength(0);

    await drop(png());
    const clicksBefore = sounds.length;
    fireEvent.keyDown(window, { key: 'Enter', metaKey: true });
    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true });
    await act(async () => undefined);
    expect(apiCalls).toHaveLength(1);
    expect(sounds.length).toBe(clicksBefore);
    expect(screen.getByTestId('progress-message').textContent).toBe('Removing background with AI model...');
    expect(screen.queryByTestId('drop-zone')).toBeNull();
  });

  it('reports an unreachable service in the active language, and the engine light turns red', async () => {
    const submit = deferred<Response>();
    let healthy = true;
    stubFetch(
      () => submit.promise,
      () => healthy,
    );
    render(<StudioApp />);
    expect(await screen.findByText('MORLIX ENGINE READY')).toBeTruthy();
    await drop(png());
    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true });
    fireEvent.click(languageButton('FR'));
    // The panel follows the new language; the message the job started with keeps its own.
    expect(screen.getByText('QUEL EST CE MORLIX ?')).toBeTruthy();
    expect(screen.getByTestId('progress-message').textContent).toBe('Removing background with AI model...');
    healthy = false;
    await act(async () => submit.reject(new TypeError('Failed to fetch')));
    await settleUntil(() => alertText() !== null && screen.queryByText('MOTEUR MORLIX HORS LIGNE') !== null);
    expect(screen.getByRole('alert').textContent).toBe(
      'Le service de rendu est injoignable. Vérifiez votre connexion et réessayez.',
    );
    expect(screen.getByText('MOTEUR MORLIX HORS LIGNE')).toBeTruthy();
    // Photo and choices are intact: the editor is back with the photo.
    expect(screen.getByAltText('Aperçu de la photo')).toBeTruthy();
    // The window regaining focus asks again, and the answer takes the banner away.
    healthy = true;
    fireEvent.focus(window);
    expect(await screen.findByText('MOTEUR MORLIX PRÊT')).toBeTruthy();
    expect(alertText()).toBeNull();
  });

  it.each([
    { wake: 'the timer', ask: () => void vi.advanceTimersByTime(ENGINE_RECHECK_MS) },
    { wake: 'the online event', ask: () => void window.dispatchEvent(new Event('online')) },
  ])('a red light asks again on $wake, and Generate waits for green', async ({ ask }) => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    try {
      let healthy = false;
      const { fetch, apiCalls } = stubFetch(
        () => new Promise<Response>(() => undefined),
        () => healthy,
      );
      const checks = () => fetch.mock.calls.filter(([path]) => path === '/healthz').length;
      render(<StudioApp />);
      expect(await screen.findByText('MORLIX ENGINE OFFLINE')).toBeTruthy();
      await drop(png());
      const generate = () => screen.getAllByRole('button', { name: 'GENERATE VIDEO' }) as HTMLButtonElement[];
      expect(generate().map((button) => button.disabled)).toEqual([true, true]);
      fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true });
      expect(apiCalls).toHaveLength(0);

      // Still away: it keeps asking, and stays red.
      const first = checks();
      await act(async () => ask());
      await settleUntil(() => checks() === first + 1);
      expect(screen.getByText('MORLIX ENGINE OFFLINE')).toBeTruthy();

      healthy = true;
      await act(async () => ask());
      expect(await screen.findByText('MORLIX ENGINE READY')).toBeTruthy();
      expect(generate().map((button) => button.disabled)).toEqual([false, false]);
      // Green asks no more on a timer (once the page has painted and run its effects).
      await act(() => new Promise((resolve) => setTimeout(resolve, 150)));
      const settled = checks();
      await act(async () => void vi.advanceTimersByTime(ENGINE_RECHECK_MS * 3));
      expect(checks()).toBe(settled);
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows the result, and a reset revokes every URL once and empties the editor', async () => {
    vi.useFakeTimers();
    try {
      const answers: Record<string, () => Response> = {
        '/api/jobs': () => Response.json({ job_id: 'j1' }),
        '/api/jobs/j1': () => Response.json({ status: 'COMPLETED', progress: 100 }),
        '/api/jobs/j1/download': () => new Response('mp4', { headers: { 'content-type': 'video/mp4' } }),
      };
      stubFetch(async (path: string) => answers[path]());
      render(<StudioApp />);
      fireEvent.drop(screen.getByTestId('drop-zone'), { dataTransfer: { files: [png()] } });
      await act(async () => void (await vi.advanceTimersByTimeAsync(10)));
      fireEvent.input(screen.getByLabelText(/Name \/ Text/), { target: { value: 'ash' } });
      fireEvent.click(screen.getAllByRole('button', { name: 'GENERATE VIDEO' })[0]);
      await act(async () => void (await vi.advanceTimersByTimeAsync(700)));
      const video = document.querySelector('video') as HTMLVideoElement;
      expect(video.src).toBe(created[1]);
      expect(screen.queryByTestId('drop-zone')).toBeNull();

      fireEvent.click(screen.getAllByRole('button', { name: 'New Video' })[0]);
      expect([...revoked].sort()).toEqual([...created].sort());
      expect(screen.queryByAltText('Subject Preview')).toBeNull();
      expect((screen.getByLabelText(/Name \/ Text/) as HTMLInputElement).value).toBe('');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('choices sent with a job, cancelling it, and the finished video', () => {
  async function startWith(api: Parameters<typeof stubFetch>[0]) {
    const stub = stubFetch(api);
    render(<StudioApp />);
    await drop(png());
    return stub;
  }

  it('sends the active language and the chosen format, and shows the video in its own aspect', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const answers: Record<string, () => Response> = {
        '/api/jobs': () => Response.json({ job_id: 'j2' }),
        '/api/jobs/j2': () => Response.json({ status: 'COMPLETED', progress: 100 }),
        '/api/jobs/j2/download': () => new Response('mp4', { headers: { 'content-type': 'video/mp4' } }),
      };
      const { apiCalls } = stubFetch(async (path: string) => answers[path]());
      render(<StudioApp />);
      fireEvent.drop(screen.getByTestId('drop-zone'), { dataTransfer: { files: [png()] } });
      await act(async () => void (await vi.advanceTimersByTimeAsync(10)));
      fireEvent.click(languageButton('FR'));
      const portrait = screen.getByRole('button', { name: /9:16/ });
      fireEvent.click(portrait);
      expect(portrait.getAttribute('aria-pressed')).toBe('true');
      expect(screen.getByRole('button', { name: /16:9/ }).getAttribute('aria-pressed')).toBe('false');
      expect(screen.getByRole('button', { name: /1:1/ })).toBeTruthy();
      fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true });
      await act(async () => void (await vi.advanceTimersByTimeAsync(700)));
      const form = apiCalls[0].init?.body as FormData;
      expect([form.get('lang'), form.get('format')]).toEqual(['fr', 'portrait']);
      const panel = screen.getByTestId('result-panel');
      expect(panel.getAttribute('data-format')).toBe('portrait');
      expect(screen.getByText('1080P • 9:16 • MP4')).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });

  it('Cancel deletes the job and brings the editor back with every choice intact', async () => {
    const { apiCalls } = await startWith(async (path, init) => {
      if (path === '/api/jobs') return Response.json({ job_id: 'j3' });
      if (init?.method === 'DELETE') return Response.json({ status: 'FAILED', code: 'cancelled' });
      return Response.json({ status: 'REMOVING_BACKGROUND', progress: 6 });
    });
    fireEvent.input(screen.getByLabelText(/Name \/ Text/), { target: { value: 'misty' } });
    fireEvent.click(screen.getByRole('button', { name: /1:1/ }));
    fireEvent.click(screen.getAllByRole('button', { name: 'GENERATE VIDEO' })[0]);
    await act(async () => new Promise((resolve) => setTimeout(resolve, 800)));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await settleUntil(() => apiCalls.some((call) => call.init?.method === 'DELETE'));
    expect(apiCalls.filter((call) => call.init?.method === 'DELETE').map((call) => call.path)).toEqual([
      '/api/jobs/j3',
    ]);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByAltText('Subject Preview')).toBeTruthy();
    expect((screen.getByLabelText(/Name \/ Text/) as HTMLInputElement).value).toBe('misty');
    expect(screen.getByRole('button', { name: /1:1/ }).getAttribute('aria-pressed')).toBe('true');
    // Nothing the cancelled job hears later reaches the screen.
    const polls = apiCalls.length;
    await act(async () => new Promise((resolve) => setTimeout(resolve, 800)));
    expect(apiCalls.length).toBe(polls);
    expect(screen.queryByTestId('result-panel')).toBeNull();
  });

  it('a video that fails to play shows an error and a retry, never "VIDEO READY!"', async () => {
    await startWith(async (path) => {
      if (path === '/api/jobs') return Response.json({ job_id: 'j4' });
      if (path === '/api/jobs/j4') return Response.json({ status: 'COMPLETED', progress: 100 });
      return new Response('not a video', { headers: { 'content-type': 'video/mp4' } });
    });
    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true });
    await settleUntil(() => screen.queryByTestId('result-panel') !== null);
    const video = () => screen.getByTestId('result-panel').querySelector('video') as HTMLVideoElement;
    expect(screen.queryByText('VIDEO READY!')).toBeNull();
    fireEvent.error(video());
    expect(screen.queryByText('VIDEO READY!')).toBeNull();
    expect(screen.getAllByText('The video could not be played.').length).toBeGreaterThan(0);
    const first = video();
    fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    expect(video()).not.toBe(first);
    expect(screen.queryByRole('button', { name: 'Try Again' })).toBeNull();
    fireEvent.loadedData(video());
    expect(within(screen.getByTestId('result-panel')).getByText('VIDEO READY!')).toBeTruthy();
  });
});
