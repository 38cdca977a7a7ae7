import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { SoundEngine } from './audio/SoundEngine';
import { StudioApp } from './StudioApp';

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
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  SoundEngine.isMuted = false;
});

const languageButton = (label: string) => screen.getByText(label).closest('button') as HTMLButtonElement;

const png = (name = 'photo.png') => new File(['png'], name, { type: 'image/png' });

function drop(file: File) {
  fireEvent.drop(screen.getByTestId('drop-zone'), { dataTransfer: { files: [file] } });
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
  it('starts from the preferred language without storing it, and stores a picked one', () => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('tr-TR');
    render(<StudioApp />);
    expect(screen.getByText('MORLIX MOTORU HAZIR')).toBeTruthy();
    expect(localStorage.getItem('morlix_lang')).toBeNull();
    fireEvent.click(languageButton('FR'));
    expect(screen.getByText('MOTEUR MORLIX PRÊT')).toBeTruthy();
    expect(localStorage.getItem('morlix_lang')).toBe('fr');
    expect(sounds).toHaveLength(1);
  });

  it('upper-cases the name by Turkish rules only under Turkish', () => {
    localStorage.setItem('morlix_lang', 'tr');
    render(<StudioApp />);
    const input = screen.getByLabelText(/Açılışta/) as HTMLInputElement;
    fireEvent.input(input, { target: { value: 'istanbul' } });
    expect(input.value).toBe('İSTANBUL');
    fireEvent.click(languageButton('EN'));
    // Switching does not re-case what was typed.
    expect(input.value).toBe('İSTANBUL');
    fireEvent.input(input, { target: { value: 'istanbul' } });
    expect(input.value).toBe('ISTANBUL');
    expect(screen.getByText('8/30 chars')).toBeTruthy();
  });

  it('keeps an error in the language it was made in', () => {
    render(<StudioApp />);
    drop(new File(['%PDF'], 'paper.pdf', { type: 'application/pdf' }));
    fireEvent.click(languageButton('FR'));
    expect(screen.getByRole('alert').textContent).toBe('Please select a valid image file (PNG, JPG, WEBP).');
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
  it('takes the first dropped image, replaces it on a new drop and refuses a PDF', () => {
    render(<StudioApp />);
    drop(png('a.png'));
    const first = created[0];
    expect((screen.getByAltText('Subject Preview') as HTMLImageElement).src).toBe(first);
    expect(sounds).toHaveLength(1);

    drop(new File(['%PDF'], 'paper.pdf', { type: 'application/pdf' }));
    expect(screen.getByRole('alert').textContent).toBe('Please select a valid image file (PNG, JPG, WEBP).');
    expect((screen.getByAltText('Subject Preview') as HTMLImageElement).src).toBe(first);
    expect(sounds).toHaveLength(1);

    drop(png('b.png'));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(revoked).toEqual([first]);
    expect((screen.getByAltText('Subject Preview') as HTMLImageElement).src).toBe(created[1]);
  });

  it('takes a picked photo and opens the picker only from an empty zone', () => {
    render(<StudioApp />);
    const input = screen.getByTestId('drop-zone').querySelector('input[type=file]') as HTMLInputElement;
    const opened = vi.spyOn(input, 'click');
    fireEvent.click(screen.getByTestId('drop-zone'));
    expect(opened).toHaveBeenCalledTimes(1);
    Object.defineProperty(input, 'files', { value: [png('picked.png')], configurable: true });
    fireEvent.change(input);
    expect(created).toEqual(['blob:http://studio.test/1-picked.png']);
    fireEvent.click(screen.getByTestId('drop-zone'));
    expect(opened).toHaveBeenCalledTimes(1);
    // zone click, picked photo, second zone click
    expect(sounds).toHaveLength(3);
  });
});

describe('starting a job', () => {
  it('Control or Command + Enter starts exactly one job, only with a photo', async () => {
    const submit = deferred<Response>();
    const fetch = vi.fn((path: string) =>
      path === '/api/jobs' ? submit.promise : Promise.reject(new Error('unexpected')),
    );
    vi.stubGlobal('fetch', fetch);
    render(<StudioApp />);
    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true });
    expect(fetch).not.toHaveBeenCalled();

    drop(png());
    const clicksBefore = sounds.length;
    fireEvent.keyDown(window, { key: 'Enter', metaKey: true });
    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true });
    await act(async () => undefined);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(sounds.length).toBe(clicksBefore);
    expect(screen.getByTestId('progress-message').textContent).toBe('Removing background with AI model...');
    expect(screen.queryByTestId('drop-zone')).toBeNull();
  });

  it('reports a connection failure in the language the job started in', async () => {
    const submit = deferred<Response>();
    vi.stubGlobal('fetch', () => submit.promise);
    render(<StudioApp />);
    drop(png());
    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true });
    fireEvent.click(languageButton('FR'));
    // The panel follows the new language; the message the job started with keeps its own.
    expect(screen.getByText('QUEL EST CE MORLIX ?')).toBeTruthy();
    expect(screen.getByTestId('progress-message').textContent).toBe('Removing background with AI model...');
    await act(async () => submit.reject(new TypeError('Failed to fetch')));
    await act(async () => undefined);
    expect(screen.getByRole('alert').textContent).toMatch(/^Could not connect to backend server\./);
    // Photo and choices are intact: the editor is back with the photo.
    expect(screen.getByAltText('Subject Preview')).toBeTruthy();
  });

  it('shows the result, and a reset revokes every URL once and empties the editor', async () => {
    vi.useFakeTimers();
    try {
      const answers: Record<string, () => Response> = {
        '/api/jobs': () => Response.json({ job_id: 'j1' }),
        '/api/jobs/j1': () => Response.json({ status: 'COMPLETED', progress: 100 }),
        '/api/jobs/j1/download': () => new Response('mp4', { headers: { 'content-type': 'video/mp4' } }),
      };
      vi.stubGlobal('fetch', async (path: string) => answers[path]());
      render(<StudioApp />);
      drop(png());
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
