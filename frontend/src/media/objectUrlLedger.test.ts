import { beforeEach, describe, expect, it } from 'vitest';
import { ObjectUrlLedger, type ObjectUrlApi } from './objectUrlLedger';

/** Hands out numbered blob: URLs and fails loudly on revoking an unknown or already revoked URL. */
class StrictUrls implements ObjectUrlApi {
  private next = 1;
  readonly live = new Set<string>();
  readonly revoked: string[] = [];

  createObjectURL(): string {
    const url = `blob:http://studio.test/${this.next++}`;
    this.live.add(url);
    return url;
  }

  revokeObjectURL(url: string): void {
    if (!this.live.has(url)) throw new Error(`revoked twice or never made: ${url}`);
    this.live.delete(url);
    this.revoked.push(url);
  }
}

const blob = (label: string) => new Blob([label]);

describe('object URL lifetimes', () => {
  let urls: StrictUrls;
  let ledger: ObjectUrlLedger;

  beforeEach(() => {
    urls = new StrictUrls();
    ledger = new ObjectUrlLedger(urls);
  });

  it('follows a photo through pick, crop, second crop, completion, new photo and reset', () => {
    const steps: { act: () => unknown; revoked: string[]; live: string[]; current: object }[] = [
      {
        act: () => ledger.acceptPhoto(blob('photo')),
        revoked: [],
        live: ['1'],
        current: { sourceUrl: '1', previewUrl: '1', videoUrl: null },
      },
      {
        act: () => ledger.applyCrop(blob('crop a')),
        revoked: [],
        live: ['1', '2'],
        current: { sourceUrl: '1', previewUrl: '2', videoUrl: null },
      },
      {
        act: () => ledger.applyCrop(blob('crop b')),
        revoked: ['2'],
        live: ['1', '3'],
        current: { sourceUrl: '1', previewUrl: '3', videoUrl: null },
      },
      {
        act: () => ledger.setVideo(blob('video')),
        revoked: [],
        live: ['1', '3', '4'],
        current: { sourceUrl: '1', previewUrl: '3', videoUrl: '4' },
      },
      {
        act: () => ledger.acceptPhoto(blob('photo 2')),
        revoked: ['1', '3', '4'],
        live: ['5'],
        current: { sourceUrl: '5', previewUrl: '5', videoUrl: null },
      },
      {
        act: () => ledger.setVideo(blob('video 2')),
        revoked: [],
        live: ['5', '6'],
        current: { sourceUrl: '5', previewUrl: '5', videoUrl: '6' },
      },
      {
        act: () => ledger.reset(),
        revoked: ['5', '6'],
        live: [],
        current: { sourceUrl: null, previewUrl: null, videoUrl: null },
      },
      {
        act: () => ledger.reset(),
        revoked: [],
        live: [],
        current: { sourceUrl: null, previewUrl: null, videoUrl: null },
      },
    ];
    const full = (n: string | null) => (n === null ? null : `blob:http://studio.test/${n}`);
    for (const step of steps) {
      const before = urls.revoked.length;
      step.act();
      expect(urls.revoked.slice(before).sort()).toEqual(step.revoked.map(full).sort());
      expect([...urls.live].sort()).toEqual(step.live.map(full).sort());
      const expected = Object.fromEntries(
        Object.entries(step.current).map(([key, value]) => [key, full(value as string | null)]),
      );
      expect(ledger.current).toEqual(expected);
    }
  });

  it('resets a cropped photo by revoking the crop and the source, each once', () => {
    ledger.acceptPhoto(blob('photo'));
    ledger.applyCrop(blob('crop'));
    ledger.reset();
    expect(urls.revoked).toHaveLength(2);
    expect(urls.live.size).toBe(0);
  });

  it('never revokes URLs that are not blob: URLs', () => {
    let n = 0;
    const revoked: string[] = [];
    const dataUrls = new ObjectUrlLedger({
      createObjectURL: () => `data:image/png;base64,${n++}`,
      revokeObjectURL: (url) => revoked.push(url),
    });
    dataUrls.acceptPhoto(blob('photo'));
    dataUrls.applyCrop(blob('crop'));
    dataUrls.acceptPhoto(blob('photo 2'));
    dataUrls.reset();
    expect(revoked).toEqual([]);
  });
});
