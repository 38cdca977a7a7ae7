import type { CropContext } from './cropGeometry';

/** A rectangle in device (canvas pixel) coordinates, after the current transform. */
export interface DeviceRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type PathSegment =
  | { kind: 'moveTo' | 'lineTo'; x: number; y: number }
  | {
      kind: 'ellipse';
      x: number;
      y: number;
      radiusX: number;
      radiusY: number;
      rotation: number;
      startAngle: number;
      endAngle: number;
    };

export type DrawOp =
  | { op: 'drawImage'; image: unknown; rect: DeviceRect }
  | { op: 'fillRect'; rect: DeviceRect; fillStyle: string }
  | { op: 'clearRect'; rect: DeviceRect }
  | { op: 'stroke'; path: PathSegment[]; strokeStyle: string; lineWidth: number; dash: number[] };

interface Transform {
  scaleX: number;
  scaleY: number;
  translateX: number;
  translateY: number;
}

/**
 * A 2D context stand-in that keeps only translations and scales (all the crop drawing uses) and records
 * what lands on the canvas in device coordinates, so tests see the effective geometry whatever call
 * sequence produced it.
 */
export class RecordingContext implements CropContext {
  readonly ops: DrawOp[] = [];
  fillStyle: string | CanvasGradient | CanvasPattern = '#000000';
  strokeStyle: string | CanvasGradient | CanvasPattern = '#000000';
  lineWidth = 1;
  private dash: number[] = [];
  private path: PathSegment[] = [];
  private transform: Transform = { scaleX: 1, scaleY: 1, translateX: 0, translateY: 0 };
  private readonly stack: Transform[] = [];

  /** Number of save() calls not yet matched by restore(). */
  get depth(): number {
    return this.stack.length;
  }

  save(): void {
    this.stack.push({ ...this.transform });
  }

  restore(): void {
    const previous = this.stack.pop();
    if (previous) this.transform = previous;
  }

  translate(x: number, y: number): void {
    const t = this.transform;
    this.transform = {
      ...t,
      translateX: t.translateX + x * t.scaleX,
      translateY: t.translateY + y * t.scaleY,
    };
  }

  scale(x: number, y: number): void {
    const t = this.transform;
    this.transform = { ...t, scaleX: t.scaleX * x, scaleY: t.scaleY * y };
  }

  private toDevice(x: number, y: number, width: number, height: number): DeviceRect {
    const t = this.transform;
    return {
      x: t.translateX + x * t.scaleX,
      y: t.translateY + y * t.scaleY,
      width: width * t.scaleX,
      height: height * t.scaleY,
    };
  }

  drawImage(image: unknown, ...args: number[]): void {
    if (args.length !== 4) throw new Error(`drawImage with ${args.length} numbers is not recorded`);
    const [x, y, width, height] = args;
    this.ops.push({ op: 'drawImage', image, rect: this.toDevice(x, y, width, height) });
  }

  clearRect(x: number, y: number, width: number, height: number): void {
    this.ops.push({ op: 'clearRect', rect: this.toDevice(x, y, width, height) });
  }

  fillRect(x: number, y: number, width: number, height: number): void {
    this.ops.push({
      op: 'fillRect',
      rect: this.toDevice(x, y, width, height),
      fillStyle: String(this.fillStyle),
    });
  }

  beginPath(): void {
    this.path = [];
  }

  moveTo(x: number, y: number): void {
    const p = this.toDevice(x, y, 0, 0);
    this.path.push({ kind: 'moveTo', x: p.x, y: p.y });
  }

  lineTo(x: number, y: number): void {
    const p = this.toDevice(x, y, 0, 0);
    this.path.push({ kind: 'lineTo', x: p.x, y: p.y });
  }

  ellipse(
    x: number,
    y: number,
    radiusX: number,
    radiusY: number,
    rotation: number,
    startAngle: number,
    endAngle: number,
  ): void {
    const p = this.toDevice(x, y, radiusX, radiusY);
    this.path.push({
      kind: 'ellipse',
      x: p.x,
      y: p.y,
      radiusX: p.width,
      radiusY: p.height,
      rotation,
      startAngle,
      endAngle,
    });
  }

  setLineDash(segments: number[]): void {
    this.dash = [...segments];
  }

  stroke(): void {
    this.ops.push({
      op: 'stroke',
      path: [...this.path],
      strokeStyle: String(this.strokeStyle),
      lineWidth: this.lineWidth,
      dash: [...this.dash],
    });
  }

  images(): DeviceRect[] {
    return this.ops.flatMap((op) => (op.op === 'drawImage' ? [op.rect] : []));
  }
}
