import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { CropDialog } from './CropDialog';
import { RecordingContext, type DeviceRect } from './cropRecordingContext';
import { translations } from '../i18n/translations';
import { SoundEngine } from '../audio/SoundEngine';

const t = translations.en;

/** Stands in for the browser's image loader: tests decide when (and whether) a photo arrives. */
class FakeImage {
  static created: FakeImage[] = [];
  crossOrigin: string | null = null;
  src = '';
  naturalWidth = 0;
  naturalHeight = 0;
  onload: (() => void) | null = null;
  constructor() {
    FakeImage.created.push(this);
  }
  finishLoading(width: number, height: number) {
    this.naturalWidth = width;
    this.naturalHeight = height;
    act(() => this.onload?.());
  }
}

const contexts = new Map<HTMLCanvasElement, RecordingContext>();
let blobResult: Blob | null;

function contextOf(canvas: HTMLCanvasElement): RecordingContext {
  let ctx = contexts.get(canvas);
  if (!ctx) {
    ctx = new RecordingContext();
    contexts.set(canvas, ctx);
  }
  return ctx;
}

/** Output canvases are the ones never attached to the document. */
function outputContexts(): RecordingContext[] {
  return [...contexts].filter(([canvas]) => !canvas.isConnected).map(([, ctx]) => ctx);
}

beforeEach(() => {
  FakeImage.created = [];
  contexts.clear();
  blobResult = new Blob(['png'], { type: 'image/png' });
  vi.stubGlobal('Image', FakeImage);
  HTMLDialogElement.prototype.showModal = vi.fn(function (this: HTMLDialogElement) {
    this.setAttribute('open', '');
  });
  HTMLDialogElement.prototype.close = vi.fn(function (this: HTMLDialogElement) {
    this.removeAttribute('open');
  });
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    return contextOf(this) as unknown as CanvasRenderingContext2D;
  } as never);
  vi.spyOn(HTMLCanvasElement.prototype, 'toBlob').mockImplementation(function (
    this: HTMLCanvasElement,
    callback: BlobCallback,
  ) {
    callback(blobResult);
  });
  vi.spyOn(SoundEngine, 'playClickSound').mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function openDialog(imageUrl = 'blob:photo-1') {
  const onCancel = vi.fn();
  const onCropComplete = vi.fn();
  const view = render(
    <CropDialog imageUrl={imageUrl} onCancel={onCancel} onCropComplete={onCropComplete} t={t} />,
  );
  const dialog = screen.getByRole('dialog', { hidden: true }) as HTMLDialogElement;
  const canvas = dialog.querySelector('canvas') as HTMLCanvasElement;
  return { view, dialog, canvas, onCancel, onCropComplete };
}

function lastPhoto(): FakeImage {
  const photo = FakeImage.created.at(-1);
  if (!photo) throw new Error('no photo load started');
  return photo;
}

function apply() {
  fireEvent.click(screen.getByRole('button', { name: new RegExp(t.cropApply), hidden: true }));
}

function appliedRect(): DeviceRect {
  const outputs = outputContexts();
  const last = outputs.at(-1);
  if (!last) throw new Error('nothing was rendered for output');
  const images = last.images();
  expect(images).toHaveLength(1);
  return images[0];
}

function previewRect(canvas: HTMLCanvasElement): DeviceRect {
  const images = contextOf(canvas).images();
  const last = images.at(-1);
  if (!last) throw new Error('preview shows no photo');
  return last;
}

describe('CropDialog', () => {
  it('opens modal, named by its title, and loads the photo anonymously', () => {
    const { dialog } = openDialog('blob:abc');
    expect(dialog.open).toBe(true);
    expect(HTMLDialogElement.prototype.showModal).toHaveBeenCalledTimes(1);
    expect(dialog.getAttribute('aria-labelledby')).toBe('crop-dialog-title');
    expect(document.getElementById('crop-dialog-title')?.textContent).toBe(t.cropTitle);
    expect(lastPhoto().src).toBe('blob:abc');
    expect(lastPhoto().crossOrigin).toBe('anonymous');
  });

  it.each([
    {
      name: 'Escape',
      act: (dialog: HTMLDialogElement) => {
        const event = new Event('cancel', { cancelable: true });
        dialog.dispatchEvent(event);
        return event.defaultPrevented;
      },
    },
    {
      name: 'close button',
      act: () => {
        fireEvent.click(screen.getByRole('button', { name: 'Close dialog', hidden: true }));
        return true;
      },
    },
  ])('$name asks the owner to close exactly once and delivers nothing', ({ act: close }) => {
    const { dialog, onCancel, onCropComplete } = openDialog();
    lastPhoto().finishLoading(400, 400);
    const closedByOwner = close(dialog);
    expect(closedByOwner).toBe(true);
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onCropComplete).not.toHaveBeenCalled();
    expect(dialog.open).toBe(true);
  });

  it('apply before the photo has loaded delivers nothing', () => {
    const { onCropComplete } = openDialog();
    apply();
    expect(onCropComplete).not.toHaveBeenCalled();
    expect(outputContexts()).toHaveLength(0);
  });

  it('apply renders the framing at 800×800 and hands over the PNG', () => {
    const { onCropComplete } = openDialog();
    lastPhoto().finishLoading(1200, 800);
    apply();
    expect(onCropComplete).toHaveBeenCalledTimes(1);
    expect(onCropComplete).toHaveBeenCalledWith(blobResult);
    expect(HTMLCanvasElement.prototype.toBlob).toHaveBeenCalledWith(expect.any(Function), 'image/png');
    const output = [...contexts].find(([canvas]) => !canvas.isConnected)?.[0];
    expect([output?.width, output?.height]).toEqual([800, 800]);
    const rect = appliedRect();
    expect(rect.x).toBeCloseTo(0, 6);
    expect(rect.y).toBeCloseTo(400 - 800 / 3, 6);
    expect(rect.width).toBeCloseTo(800, 6);
    expect(rect.height).toBeCloseTo(1600 / 3, 6);
    expect(SoundEngine.playClickSound).not.toHaveBeenCalled();
  });

  it('an encoding that yields no data calls nothing back', () => {
    const { onCropComplete } = openDialog();
    lastPhoto().finishLoading(100, 100);
    blobResult = null;
    apply();
    expect(onCropComplete).not.toHaveBeenCalled();
  });

  it('each press of apply delivers a new image', () => {
    const { onCropComplete } = openDialog();
    lastPhoto().finishLoading(100, 100);
    apply();
    apply();
    expect(onCropComplete).toHaveBeenCalledTimes(2);
  });

  it('a mouse drag of (30, 15) shifts the preview by (30, 15) and the output by (40, 20)', () => {
    const { canvas } = openDialog();
    lastPhoto().finishLoading(1200, 800);
    fireEvent.mouseDown(canvas, { clientX: 100, clientY: 200 });
    fireEvent.mouseMove(canvas, { clientX: 110, clientY: 205 });
    fireEvent.mouseMove(canvas, { clientX: 130, clientY: 215 });
    fireEvent.mouseUp(canvas, { clientX: 130, clientY: 215 });
    fireEvent.mouseMove(canvas, { clientX: 400, clientY: 400 });

    expect(previewRect(canvas)).toMatchObject({ x: 30, y: 115, width: 600, height: 400 });
    apply();
    const rect = appliedRect();
    expect(rect.x).toBeCloseTo(40, 6);
    expect(rect.y).toBeCloseTo(400 - 800 / 3 + 20, 6);
  });

  it('leaving the canvas ends the drag', () => {
    const { canvas } = openDialog();
    lastPhoto().finishLoading(600, 600);
    fireEvent.mouseDown(canvas, { clientX: 0, clientY: 0 });
    fireEvent.mouseMove(canvas, { clientX: 5, clientY: 5 });
    fireEvent.mouseLeave(canvas);
    fireEvent.mouseMove(canvas, { clientX: 50, clientY: 50 });
    expect(previewRect(canvas)).toMatchObject({ x: 5, y: 5 });
  });

  it('a second finger stops the pan until a new one-finger touch starts', () => {
    const { canvas } = openDialog();
    lastPhoto().finishLoading(600, 600);
    const finger = (x: number, y: number) => ({ clientX: x, clientY: y });

    fireEvent.touchStart(canvas, { touches: [finger(10, 10)] });
    fireEvent.touchMove(canvas, { touches: [finger(20, 30)] });
    expect(previewRect(canvas)).toMatchObject({ x: 10, y: 20 });

    fireEvent.touchStart(canvas, { touches: [finger(20, 30), finger(200, 200)] });
    fireEvent.touchMove(canvas, { touches: [finger(80, 90), finger(260, 260)] });
    fireEvent.touchEnd(canvas, { touches: [finger(80, 90)] });
    fireEvent.touchMove(canvas, { touches: [finger(120, 130)] });
    expect(previewRect(canvas)).toMatchObject({ x: 10, y: 20 });

    fireEvent.touchStart(canvas, { touches: [finger(120, 130)] });
    fireEvent.touchMove(canvas, { touches: [finger(125, 140)] });
    expect(previewRect(canvas)).toMatchObject({ x: 15, y: 30 });
  });

  it('the slider zooms about the panned centre and reset restores the start silently', () => {
    const { canvas } = openDialog();
    lastPhoto().finishLoading(1200, 800);
    const slider = screen.getByRole('slider', { name: 'Image Zoom Level', hidden: true }) as HTMLInputElement;
    expect([slider.min, slider.max, slider.step, slider.value]).toEqual(['0.5', '3', '0.05', '1']);

    fireEvent.mouseDown(canvas, { clientX: 0, clientY: 0 });
    fireEvent.mouseMove(canvas, { clientX: -60, clientY: 45 });
    fireEvent.mouseUp(canvas);
    fireEvent.input(slider, { target: { value: '2' } });
    const zoomed = previewRect(canvas);
    expect(zoomed).toMatchObject({ width: 1200, height: 800 });
    expect(zoomed.x + zoomed.width / 2).toBeCloseTo(240, 6);
    expect(zoomed.y + zoomed.height / 2).toBeCloseTo(345, 6);

    fireEvent.click(screen.getByRole('button', { name: new RegExp(t.cropReset), hidden: true }));
    expect(previewRect(canvas)).toMatchObject({ x: 0, y: 100, width: 600, height: 400 });
    expect(slider.value).toBe('1');
    expect(SoundEngine.playClickSound).not.toHaveBeenCalled();
  });

  it('a new photo URL starts afresh at zoom 1 and no pan', () => {
    const onCancel = vi.fn();
    const onCropComplete = vi.fn();
    const { rerender } = render(
      <CropDialog imageUrl="blob:first" onCancel={onCancel} onCropComplete={onCropComplete} t={t} />,
    );
    const canvas = document.querySelector('canvas') as HTMLCanvasElement;
    lastPhoto().finishLoading(600, 600);
    fireEvent.mouseDown(canvas, { clientX: 0, clientY: 0 });
    fireEvent.mouseMove(canvas, { clientX: 70, clientY: 70 });
    fireEvent.mouseUp(canvas);

    rerender(<CropDialog imageUrl="blob:second" onCancel={onCancel} onCropComplete={onCropComplete} t={t} />);
    apply();
    expect(onCropComplete).not.toHaveBeenCalled();

    expect(lastPhoto().src).toBe('blob:second');
    lastPhoto().finishLoading(600, 600);
    expect(previewRect(canvas)).toMatchObject({ x: 0, y: 0, width: 600, height: 600 });
  });

  it('a photo that never loads leaves the preview blank', () => {
    const { canvas } = openDialog();
    fireEvent.mouseDown(canvas, { clientX: 0, clientY: 0 });
    fireEvent.mouseMove(canvas, { clientX: 10, clientY: 10 });
    expect(contextOf(canvas).images()).toHaveLength(0);
  });
});
