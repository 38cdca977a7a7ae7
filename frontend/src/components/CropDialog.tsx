import { useEffect, useRef, useState } from 'preact/hooks';
import type { TargetedEvent } from 'preact';
import type { TextTable } from '../i18n/translations';
import { Check, Move, RotateCcw, X, ZoomIn, ZoomOut } from '../icons';
import {
  ORIGIN,
  OUTPUT_SIZE,
  PREVIEW_SIZE,
  ZOOM_MAX,
  ZOOM_MIN,
  ZOOM_STEP,
  dragAnchor,
  dragOffset,
  drawOutput,
  drawPreview,
  framingAfterKey,
  type Point,
} from './cropGeometry';
import { PHOTO_ZONE_ID } from './photoZone';

export interface CropDialogProps {
  /** The photo as picked or dropped; never a previous crop. */
  imageUrl: string;
  /** Receives the encoded 800×800 PNG of the framing. */
  onCropComplete: (image: Blob) => void;
  /** Asks the owner to close the dialog; the dialog never closes itself. */
  onCancel: () => void;
  t: TextTable;
}

export function CropDialog({ imageUrl, onCropComplete, onCancel, t }: CropDialogProps) {
  const dialogRef = useRef<HTMLDialogElement>(null);
  const applyRef = useRef<HTMLButtonElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [image, setImage] = useState<HTMLImageElement | null>(null);
  const [zoom, setZoom] = useState(1);
  const [offset, setOffset] = useState<Point>(ORIGIN);
  const [dragging, setDragging] = useState(false);
  const [anchor, setAnchor] = useState<Point>(ORIGIN);

  // The latest callback is read through a ref so that the native listener is registered only once.
  const onCancelRef = useRef(onCancel);
  onCancelRef.current = onCancel;

  useEffect(() => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    if (!dialog.open) dialog.showModal();
    // Enter applies the framing; the close button would throw it away.
    applyRef.current?.focus();
    // Escape must not close the dialog behind its owner's back: the owner removes it.
    const handleCancel = (event: Event) => {
      event.preventDefault();
      onCancelRef.current();
    };
    dialog.addEventListener('cancel', handleCancel);
    return () => {
      dialog.removeEventListener('cancel', handleCancel);
      // The page stays inert while the modal is open, so close it before the focus goes back to the photo.
      if (dialog.open) dialog.close();
      document.getElementById(PHOTO_ZONE_ID)?.focus();
    };
  }, []);

  useEffect(() => {
    let current = true;
    setImage(null);
    const photo = new Image();
    photo.crossOrigin = 'anonymous';
    photo.onload = () => {
      if (!current) return;
      setImage(photo);
      setZoom(1);
      setOffset(ORIGIN);
    };
    photo.src = imageUrl;
    return () => {
      current = false;
      photo.onload = null;
    };
  }, [imageUrl]);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    canvas.width = PREVIEW_SIZE;
    canvas.height = PREVIEW_SIZE;
    const ctx = canvas.getContext('2d');
    if (!ctx || !image) return;
    drawPreview(ctx, image, zoom, offset);
  }, [image, zoom, offset]);

  const startDrag = (pointer: Point) => {
    setDragging(true);
    setAnchor(dragAnchor(pointer, offset));
  };
  const moveDrag = (pointer: Point) => {
    if (dragging) setOffset(dragOffset(pointer, anchor));
  };
  const endDrag = () => setDragging(false);

  const handleTouchStart = (event: TouchEvent) => {
    if (event.touches.length !== 1) return;
    const touch = event.touches[0];
    startDrag({ x: touch.clientX, y: touch.clientY });
  };
  const handleTouchMove = (event: TouchEvent) => {
    if (event.touches.length !== 1) return;
    const touch = event.touches[0];
    moveDrag({ x: touch.clientX, y: touch.clientY });
  };

  // Touch listeners are attached by hand: the runtime picks an event name's casing by probing the
  // element, and browsers without a touch screen at load hide `ontouchstart`, so a touch screen
  // connected later (or switched on by emulation) would never reach props named onTouchStart.
  const touchHandlers = useRef({ start: handleTouchStart, move: handleTouchMove, end: endDrag });
  touchHandlers.current = { start: handleTouchStart, move: handleTouchMove, end: endDrag };
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const start = (event: TouchEvent) => touchHandlers.current.start(event);
    const move = (event: TouchEvent) => touchHandlers.current.move(event);
    const end = () => touchHandlers.current.end();
    canvas.addEventListener('touchstart', start);
    canvas.addEventListener('touchmove', move);
    canvas.addEventListener('touchend', end);
    return () => {
      canvas.removeEventListener('touchstart', start);
      canvas.removeEventListener('touchmove', move);
      canvas.removeEventListener('touchend', end);
    };
  }, []);

  const handleZoom = (event: TargetedEvent<HTMLInputElement>) => {
    const value = Number.parseFloat(event.currentTarget.value);
    if (Number.isFinite(value)) setZoom(value);
  };

  const handleKeyDown = (event: KeyboardEvent) => {
    // The zoom slider keeps its own arrow keys.
    if (event.target instanceof HTMLInputElement) return;
    const next = framingAfterKey(event.key, event.shiftKey, zoom, offset);
    if (!next) return;
    event.preventDefault();
    setZoom(next.zoom);
    setOffset(next.offset);
  };

  const reset = () => {
    setZoom(1);
    setOffset(ORIGIN);
  };

  const apply = () => {
    if (!image) return;
    const output = document.createElement('canvas');
    output.width = OUTPUT_SIZE;
    output.height = OUTPUT_SIZE;
    const ctx = output.getContext('2d');
    if (!ctx) return;
    drawOutput(ctx, image, zoom, offset);
    output.toBlob((blob) => {
      if (blob) onCropComplete(blob);
    }, 'image/png');
  };

  return (
    <dialog
      ref={dialogRef}
      aria-labelledby="crop-dialog-title"
      onKeyDown={handleKeyDown}
      class="m-auto w-full max-w-sm border-0 bg-transparent p-0 outline-none"
    >
      <div class="studio-deck-card flex w-full flex-col items-center rounded-2xl p-5">
        <div class="mb-3 flex w-full items-center justify-between">
          <div class="flex items-center gap-2">
            <Move size={16} class="text-poke-yellow" />
            <h2
              id="crop-dialog-title"
              class="text-sm font-bold tracking-wide text-slate-900 dark:text-slate-100"
            >
              {t.cropTitle}
            </h2>
          </div>
          <button
            type="button"
            aria-label={t.closeDialogLabel}
            onClick={() => onCancel()}
            class="rounded-lg p-1 text-slate-400 transition-colors hover:text-slate-900 dark:hover:text-slate-100"
          >
            <X size={20} />
          </button>
        </div>

        <div
          class={`studio-monitor-bezel flex aspect-square w-full items-center justify-center overflow-hidden rounded-xl ${
            dragging ? 'cursor-grabbing' : 'cursor-grab'
          }`}
        >
          <canvas
            ref={canvasRef}
            width={PREVIEW_SIZE}
            height={PREVIEW_SIZE}
            tabIndex={0}
            role="img"
            aria-label={t.cropTitle}
            class="block h-full w-full touch-none"
            onMouseDown={(event) => startDrag({ x: event.clientX, y: event.clientY })}
            onMouseMove={(event) => moveDrag({ x: event.clientX, y: event.clientY })}
            onMouseUp={endDrag}
            onMouseLeave={endDrag}
          />
        </div>

        <div class="my-4 flex w-full items-center gap-3">
          <ZoomOut size={16} class="shrink-0 text-slate-400" />
          <input
            type="range"
            min={String(ZOOM_MIN)}
            max={String(ZOOM_MAX)}
            step={String(ZOOM_STEP)}
            value={zoom}
            onInput={handleZoom}
            aria-label={t.zoomLevelLabel}
            class="h-2 w-full cursor-pointer appearance-none rounded-lg bg-slate-200 accent-poke-yellow dark:bg-slate-800"
          />
          <ZoomIn size={16} class="shrink-0 text-slate-400" />
        </div>

        <div class="grid w-full grid-cols-2 gap-2.5">
          <button
            type="button"
            onClick={reset}
            class="btn-tactile flex items-center justify-center gap-1.5 rounded-xl border border-slate-300 bg-slate-100 px-3 py-2.5 text-xs font-semibold text-slate-700 hover:bg-slate-200 dark:border-slate-700 dark:bg-slate-800 dark:text-slate-300 dark:hover:bg-slate-700"
          >
            <RotateCcw size={14} />
            {t.cropReset}
          </button>
          <button
            ref={applyRef}
            type="button"
            onClick={apply}
            class="btn-tactile flex items-center justify-center gap-1.5 rounded-xl bg-poke-yellow px-3 py-2.5 text-xs font-black text-slate-950 shadow-md hover:bg-yellow-400"
          >
            <Check size={16} />
            {t.cropApply}
          </button>
        </div>
      </div>
    </dialog>
  );
}
