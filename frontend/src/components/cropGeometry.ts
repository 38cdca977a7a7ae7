/** Square sizes of the on-screen preview and of the delivered crop, in canvas pixels. */
export const PREVIEW_SIZE = 600;
export const OUTPUT_SIZE = 800;
export const PREVIEW_BACKGROUND = '#090D16';

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 3;
export const ZOOM_STEP = 0.05;

export interface Point {
  readonly x: number;
  readonly y: number;
}

export const ORIGIN: Point = { x: 0, y: 0 };

/** The subset of a 2D context the crop drawing uses, so tests can record it. */
export type CropContext = Pick<
  CanvasRenderingContext2D,
  | 'save'
  | 'restore'
  | 'translate'
  | 'scale'
  | 'drawImage'
  | 'clearRect'
  | 'fillRect'
  | 'beginPath'
  | 'moveTo'
  | 'lineTo'
  | 'ellipse'
  | 'stroke'
  | 'setLineDash'
  | 'fillStyle'
  | 'strokeStyle'
  | 'lineWidth'
>;

export interface SizedImage {
  readonly naturalWidth: number;
  readonly naturalHeight: number;
}

/**
 * Draws the photo fitted into a square of `size`, scaled by `zoom` about its own centre, with its centre
 * displaced by `offset` from the square's centre. The offset is given in preview pixels and scaled with
 * the square, so the delivered crop keeps exactly the framing seen in the preview.
 */
function drawFramedPhoto(
  ctx: CropContext,
  image: CanvasImageSource & SizedImage,
  size: number,
  zoom: number,
  offset: Point,
): void {
  const ratio = size / PREVIEW_SIZE;
  const fit = Math.min(size / image.naturalWidth, size / image.naturalHeight);
  const width = image.naturalWidth * fit;
  const height = image.naturalHeight * fit;
  ctx.save();
  ctx.translate(size / 2 + offset.x * ratio, size / 2 + offset.y * ratio);
  ctx.scale(zoom, zoom);
  ctx.drawImage(image, -width / 2, -height / 2, width, height);
  ctx.restore();
}

/** The preview: dark fill, the framed photo, then the guides that help place a face. */
export function drawPreview(
  ctx: CropContext,
  image: CanvasImageSource & SizedImage,
  zoom: number,
  offset: Point,
): void {
  ctx.clearRect(0, 0, PREVIEW_SIZE, PREVIEW_SIZE);
  ctx.fillStyle = PREVIEW_BACKGROUND;
  ctx.fillRect(0, 0, PREVIEW_SIZE, PREVIEW_SIZE);

  drawFramedPhoto(ctx, image, PREVIEW_SIZE, zoom, offset);

  ctx.beginPath();
  ctx.moveTo(300, 40);
  ctx.lineTo(300, 560);
  ctx.moveTo(40, 300);
  ctx.lineTo(560, 300);
  ctx.strokeStyle = 'rgba(255, 203, 5, 0.45)';
  ctx.lineWidth = 1.5;
  ctx.setLineDash([6, 6]);
  ctx.stroke();

  ctx.beginPath();
  ctx.ellipse(300, 300, 228, 252, 0, 0, Math.PI * 2);
  ctx.strokeStyle = 'rgba(37, 99, 235, 0.7)';
  ctx.lineWidth = 2;
  ctx.setLineDash([]);
  ctx.stroke();
}

/** The delivered crop: the same framing at 800×800 on a transparent background, without guides. */
export function drawOutput(
  ctx: CropContext,
  image: CanvasImageSource & SizedImage,
  zoom: number,
  offset: Point,
): void {
  drawFramedPhoto(ctx, image, OUTPUT_SIZE, zoom, offset);
}

/** Offset while dragging: the pointer's travel in CSS pixels, taken one to one as canvas pixels. */
export function dragAnchor(pointer: Point, offset: Point): Point {
  return { x: pointer.x - offset.x, y: pointer.y - offset.y };
}

export function dragOffset(pointer: Point, anchor: Point): Point {
  return { x: pointer.x - anchor.x, y: pointer.y - anchor.y };
}

/** Canvas pixels one arrow key press moves the photo; with Shift, five times as far. */
export const KEY_PAN_STEP = 10;

const KEY_DIRECTIONS: Readonly<Record<string, Point>> = {
  ArrowLeft: { x: -1, y: 0 },
  ArrowRight: { x: 1, y: 0 },
  ArrowUp: { x: 0, y: -1 },
  ArrowDown: { x: 0, y: 1 },
};

const ZOOM_KEYS: Readonly<Record<string, number>> = { '+': 1, '=': 1, '-': -1, _: -1 };

export type FramingChange = { readonly zoom: number; readonly offset: Point };

/**
 * The framing after a key press: arrows move the photo, + and − zoom it one slider step within the
 * slider's range. Null for any other key, so the key keeps its usual meaning.
 */
export function framingAfterKey(
  key: string,
  shiftKey: boolean,
  zoom: number,
  offset: Point,
): FramingChange | null {
  const direction = Object.hasOwn(KEY_DIRECTIONS, key) ? KEY_DIRECTIONS[key] : undefined;
  if (direction) {
    const step = shiftKey ? 5 * KEY_PAN_STEP : KEY_PAN_STEP;
    return { zoom, offset: { x: offset.x + direction.x * step, y: offset.y + direction.y * step } };
  }
  const zoomSign = Object.hasOwn(ZOOM_KEYS, key) ? ZOOM_KEYS[key] : undefined;
  if (zoomSign !== undefined) {
    // Whole slider steps, so repeated presses never drift off the slider's own values.
    const steps = Math.round(zoom / ZOOM_STEP) + zoomSign;
    const next = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, steps * ZOOM_STEP));
    return { zoom: Number(next.toFixed(2)), offset };
  }
  return null;
}
