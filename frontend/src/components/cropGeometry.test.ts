import { describe, expect, it } from 'vitest';
import { ORIGIN, dragAnchor, dragOffset, drawOutput, drawPreview, type Point } from './cropGeometry';
import { RecordingContext, type DeviceRect } from './cropRecordingContext';

function photo(width: number, height: number) {
  return { naturalWidth: width, naturalHeight: height } as unknown as HTMLImageElement;
}

function onlyImage(ctx: RecordingContext): DeviceRect {
  const images = ctx.images();
  expect(images).toHaveLength(1);
  return images[0];
}

function expectRect(actual: DeviceRect, expected: DeviceRect) {
  expect(actual.x).toBeCloseTo(expected.x, 6);
  expect(actual.y).toBeCloseTo(expected.y, 6);
  expect(actual.width).toBeCloseTo(expected.width, 6);
  expect(actual.height).toBeCloseTo(expected.height, 6);
}

function centre(rect: DeviceRect): Point {
  return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
}

describe('photo placement', () => {
  const cases: {
    name: string;
    size: [number, number];
    zoom: number;
    offset: Point;
    preview: DeviceRect;
    output: DeviceRect;
  }[] = [
    {
      name: 'landscape photo fitted, bands above and below',
      size: [1200, 800],
      zoom: 1,
      offset: ORIGIN,
      preview: { x: 0, y: 100, width: 600, height: 400 },
      output: { x: 0, y: 400 - 800 / 3, width: 800, height: 1600 / 3 },
    },
    {
      name: 'portrait photo fitted, bands left and right',
      size: [300, 600],
      zoom: 1,
      offset: ORIGIN,
      preview: { x: 150, y: 0, width: 300, height: 600 },
      output: { x: 200, y: 0, width: 400, height: 800 },
    },
    {
      name: 'small square photo scaled up to the frame',
      size: [50, 50],
      zoom: 1,
      offset: ORIGIN,
      preview: { x: 0, y: 0, width: 600, height: 600 },
      output: { x: 0, y: 0, width: 800, height: 800 },
    },
    {
      name: 'pan of (30, 15) shifts the output by (40, 20)',
      size: [1200, 800],
      zoom: 1,
      offset: { x: 30, y: 15 },
      preview: { x: 30, y: 115, width: 600, height: 400 },
      output: { x: 40, y: 400 - 800 / 3 + 20, width: 800, height: 1600 / 3 },
    },
    {
      name: 'zoomed out to half leaves transparent margins',
      size: [600, 600],
      zoom: 0.5,
      offset: ORIGIN,
      preview: { x: 150, y: 150, width: 300, height: 300 },
      output: { x: 200, y: 200, width: 400, height: 400 },
    },
    {
      name: 'zoom 2 after a pan doubles about the panned centre',
      size: [1200, 800],
      zoom: 2,
      offset: { x: -60, y: 45 },
      preview: { x: 240 - 600, y: 345 - 400, width: 1200, height: 800 },
      output: { x: 320 - 800, y: 460 - 1600 / 3, width: 1600, height: 3200 / 3 },
    },
  ];

  it.each(cases)('$name', ({ size, zoom, offset, preview, output }) => {
    const previewCtx = new RecordingContext();
    drawPreview(previewCtx, photo(...size), zoom, offset);
    expectRect(onlyImage(previewCtx), preview);
    expect(previewCtx.depth).toBe(0);

    const outputCtx = new RecordingContext();
    drawOutput(outputCtx, photo(...size), zoom, offset);
    expectRect(onlyImage(outputCtx), output);
    expect(outputCtx.depth).toBe(0);
  });

  it('keeps the photo centre fixed while the zoom changes', () => {
    const offset = { x: 37, y: -21 };
    const centres = [0.5, 1, 2, 3].map((zoom) => {
      const ctx = new RecordingContext();
      drawPreview(ctx, photo(1200, 800), zoom, offset);
      return centre(onlyImage(ctx));
    });
    for (const c of centres) {
      expect(c.x).toBeCloseTo(337, 6);
      expect(c.y).toBeCloseTo(279, 6);
    }
  });
});

describe('preview layers', () => {
  it('fills dark first, then the photo, then the dashed cross and the solid ellipse', () => {
    const ctx = new RecordingContext();
    drawPreview(ctx, photo(1200, 800), 1, ORIGIN);
    const kinds = ctx.ops.map((op) => op.op);
    expect(kinds).toEqual(['clearRect', 'fillRect', 'drawImage', 'stroke', 'stroke']);

    expect(ctx.ops[1]).toEqual({
      op: 'fillRect',
      rect: { x: 0, y: 0, width: 600, height: 600 },
      fillStyle: '#090D16',
    });
    expect(ctx.ops[3]).toEqual({
      op: 'stroke',
      path: [
        { kind: 'moveTo', x: 300, y: 40 },
        { kind: 'lineTo', x: 300, y: 560 },
        { kind: 'moveTo', x: 40, y: 300 },
        { kind: 'lineTo', x: 560, y: 300 },
      ],
      strokeStyle: 'rgba(255, 203, 5, 0.45)',
      lineWidth: 1.5,
      dash: [6, 6],
    });
    expect(ctx.ops[4]).toEqual({
      op: 'stroke',
      path: [
        {
          kind: 'ellipse',
          x: 300,
          y: 300,
          radiusX: 228,
          radiusY: 252,
          rotation: 0,
          startAngle: 0,
          endAngle: 2 * Math.PI,
        },
      ],
      strokeStyle: 'rgba(37, 99, 235, 0.7)',
      lineWidth: 2,
      dash: [],
    });
  });

  it('guides do not move with the pan or the zoom', () => {
    const still = new RecordingContext();
    drawPreview(still, photo(800, 800), 1, ORIGIN);
    const moved = new RecordingContext();
    drawPreview(moved, photo(800, 800), 2.5, { x: 120, y: -80 });
    const strokes = (ctx: RecordingContext) => ctx.ops.filter((op) => op.op === 'stroke');
    expect(strokes(moved)).toEqual(strokes(still));
  });

  it('the delivered image carries the photo alone: no fill, no guides', () => {
    const ctx = new RecordingContext();
    drawOutput(ctx, photo(1200, 800), 1, ORIGIN);
    expect(ctx.ops.map((op) => op.op)).toEqual(['drawImage']);
  });
});

describe('dragging', () => {
  it('moves the offset one to one with the pointer, from wherever it was', () => {
    const table: { start: Point; pointerDown: Point; pointerNow: Point; expected: Point }[] = [
      {
        start: ORIGIN,
        pointerDown: { x: 100, y: 100 },
        pointerNow: { x: 130, y: 115 },
        expected: { x: 30, y: 15 },
      },
      {
        start: { x: 30, y: 15 },
        pointerDown: { x: 10, y: 10 },
        pointerNow: { x: 0, y: 0 },
        expected: { x: 20, y: 5 },
      },
      {
        start: { x: -5, y: 7 },
        pointerDown: { x: 50, y: 50 },
        pointerNow: { x: 950, y: -850 },
        expected: { x: 895, y: -893 },
      },
    ];
    for (const { start, pointerDown, pointerNow, expected } of table) {
      const anchor = dragAnchor(pointerDown, start);
      expect(dragOffset(pointerDown, anchor)).toEqual(start);
      expect(dragOffset(pointerNow, anchor)).toEqual(expected);
    }
  });
});
