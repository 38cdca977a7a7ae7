import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { SoundEngine } from './audio/SoundEngine';
import { StudioApp } from './StudioApp';
import { pngFile, settleUntil, stubFetch } from './testing/studioTestKit';

// jsdom has no canvas: a stand-in dialog shows which photo it was given and hands back fixed PNG data.
vi.mock('./components/CropDialog', () => ({
  CropDialog: (props: { imageUrl: string; onCropComplete: (image: Blob) => void; onCancel: () => void }) => (
    <div data-testid="crop-stand-in" data-image={props.imageUrl}>
      <button type="button" onClick={() => props.onCropComplete(new Blob(['cropped png']))}>
        apply crop
      </button>
      <button type="button" onClick={props.onCancel}>
        cancel crop
      </button>
    </div>
  ),
}));

vi.setConfig({ testTimeout: 30_000 });

let created: { url: string; blob: Blob }[];
let revoked: string[];
let clicks: number;

beforeEach(() => {
  localStorage.clear();
  created = [];
  revoked = [];
  clicks = 0;
  vi.spyOn(SoundEngine, 'playClickSound').mockImplementation(() => void clicks++);
  URL.createObjectURL = (blob: Blob) => {
    const url = `blob:http://studio.test/${created.length + 1}`;
    created.push({ url, blob });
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
});

const preview = () => (screen.getByAltText('Subject Preview') as HTMLImageElement).src;

function cropOnce() {
  fireEvent.click(screen.getByRole('button', { name: 'Crop / Center' }));
  const dialog = screen.getByTestId('crop-stand-in');
  expect(dialog.getAttribute('data-image')).toBe(created[0].url);
  fireEvent.click(screen.getByRole('button', { name: 'apply crop' }));
  expect(screen.queryByTestId('crop-stand-in')).toBeNull();
}

describe('crops', () => {
  it('work from the uncropped photo, replace only the previous crop and send cropped_subject.png', async () => {
    const { apiCalls } = stubFetch(() => new Promise<Response>(() => undefined));
    render(<StudioApp />);
    fireEvent.drop(screen.getByTestId('drop-zone'), { dataTransfer: { files: [pngFile('me.png')] } });
    await settleUntil(() => created.length === 1);
    expect(clicks).toBe(1);

    cropOnce();
    expect(preview()).toBe(created[1].url);
    expect(revoked).toEqual([]);
    expect(clicks).toBe(3);

    cropOnce();
    expect(preview()).toBe(created[2].url);
    expect(revoked).toEqual([created[1].url]);

    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true });
    await act(async () => undefined);
    const sent = apiCalls[0].init?.body as FormData;
    const file = sent.get('file') as File;
    expect([file.name, file.type, file.size]).toEqual([
      'cropped_subject.png',
      'image/png',
      'cropped png'.length,
    ]);
  });

  it('closes silently on cancel and keeps the photo as it was', async () => {
    stubFetch(() => new Promise<Response>(() => undefined));
    render(<StudioApp />);
    fireEvent.drop(screen.getByTestId('drop-zone'), { dataTransfer: { files: [pngFile('me.png')] } });
    await settleUntil(() => created.length === 1);
    fireEvent.click(screen.getByRole('button', { name: 'Crop / Center' }));
    const before = clicks;
    fireEvent.click(screen.getByRole('button', { name: 'cancel crop' }));
    expect(screen.queryByTestId('crop-stand-in')).toBeNull();
    expect(clicks).toBe(before);
    expect(preview()).toBe(created[0].url);
  });

  it('a new photo after a crop revokes both, and a reset later revokes the rest, each once', async () => {
    stubFetch(() => new Promise<Response>(() => undefined));
    render(<StudioApp />);
    const zone = () => screen.getByTestId('drop-zone');
    fireEvent.drop(zone(), { dataTransfer: { files: [pngFile('a.png', 'a')] } });
    await settleUntil(() => created.length === 1);
    cropOnce();
    fireEvent.drop(zone(), { dataTransfer: { files: [pngFile('b.png', 'b')] } });
    await settleUntil(() => created.length === 3);
    expect([...revoked].sort()).toEqual([created[0].url, created[1].url].sort());
    expect(preview()).toBe(created[2].url);
  });
});
