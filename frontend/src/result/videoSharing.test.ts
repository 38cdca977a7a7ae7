import { afterEach, describe, expect, it, vi } from 'vitest';
import { translations } from '../i18n/translations';
import {
  announcedName,
  downloadVideoFile,
  shareTextFor,
  shareVideoFile,
  videoFileName,
  type ShareNavigator,
} from './videoSharing';

describe('video file name', () => {
  it.each([
    { typed: '', file: 'vidi_zovu_morlix.mp4' },
    { typed: 'ASH  KETCHUM', file: 'vidi_zovu_ash_ketchum.mp4' },
    { typed: '   ', file: 'vidi_zovu__.mp4' },
    { typed: 'İPEK', file: 'vidi_zovu_i\u0307pek.mp4' },
    { typed: 'MR. MIME\tJR', file: 'vidi_zovu_mr._mime_jr.mp4' },
    { typed: ' ÉCLAIR ', file: 'vidi_zovu__éclair_.mp4' },
    { typed: 'AC/DC', file: 'vidi_zovu_ac_dc.mp4' },
    { typed: 'ÇAĞRI  ŞEN / ../X', file: 'vidi_zovu_çağri_şen_.._x.mp4' },
    { typed: 'A\\B', file: 'vidi_zovu_a_b.mp4' },
  ])('"$typed" is saved as $file', ({ typed, file }) => {
    expect(videoFileName(announcedName(typed, translations.en.morlix))).toBe(file);
  });

  it('is the same whichever language supplies the default name', () => {
    const names = Object.values(translations).map((t) => videoFileName(announcedName('', t.morlix)));
    expect(new Set(names)).toEqual(new Set(['vidi_zovu_morlix.mp4']));
  });
});

describe('share text', () => {
  it.each([
    { lang: 'en', name: 'Morlix', text: "Who's that Morlix? It's Morlix!" },
    { lang: 'fr', name: 'ALEX', text: "Quel est ce Morlix ? C'est ALEX !" },
    { lang: 'en', name: "$& {name} $' $$", text: "Who's that Morlix? It's $& {name} $' $$!" },
  ] as const)('$lang with $name reads $text', ({ lang, name, text }) => {
    expect(shareTextFor(translations[lang].shareText, name)).toBe(text);
  });
});

describe('download', () => {
  afterEach(() => vi.restoreAllMocks());

  it('clicks a temporary link carrying the file name and removes it again', () => {
    const clicked: { href: string; download: string; attached: boolean }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.href, download: this.download, attached: document.body.contains(this) });
    });
    downloadVideoFile('blob:http://studio.test/7', 'vidi_zovu_ash.mp4');
    expect(clicked).toEqual([
      { href: 'blob:http://studio.test/7', download: 'vidi_zovu_ash.mp4', attached: true },
    ]);
    expect(document.querySelectorAll('a')).toHaveLength(0);
  });
});

describe('share fallbacks', () => {
  const request = { videoUrl: 'blob:v', fileName: 'vidi_zovu_ash.mp4', title: 'Title', text: 'Text' };
  const video = async () => new Blob(['mp4'], { type: 'video/mp4' });

  async function runShare(
    nav: ShareNavigator | undefined,
    readVideo: (url: string) => Promise<Blob> = video,
  ): Promise<{ shared: ShareData[]; downloads: number }> {
    const shared: ShareData[] = [];
    let downloads = 0;
    const wrapped: ShareNavigator | undefined = nav && {
      ...nav,
      share: nav.share && ((data: ShareData) => (shared.push(data), nav.share!(data))),
    };
    await shareVideoFile(request, wrapped, readVideo, () => downloads++);
    return { shared, downloads };
  }

  it('shares the file with title and text where files can be shared', async () => {
    const { shared, downloads } = await runShare({
      canShare: () => true,
      share: async (): Promise<void> => undefined,
    });
    expect(downloads).toBe(0);
    expect(shared).toHaveLength(1);
    const file = shared[0].files?.[0] as File;
    expect([file.name, file.type, shared[0].title, shared[0].text]).toEqual([
      'vidi_zovu_ash.mp4',
      'video/mp4',
      'Title',
      'Text',
    ]);
  });

  it.each([
    { title: 'files refused', nav: { canShare: () => false, share: async (): Promise<void> => undefined } },
    { title: 'no way to ask about files', nav: { share: async (): Promise<void> => undefined } },
  ])('shares only title and text when $title, and downloads nothing', async ({ nav }) => {
    const { shared, downloads } = await runShare(nav);
    expect(shared).toEqual([{ title: 'Title', text: 'Text' }]);
    expect(downloads).toBe(0);
  });

  it.each([
    { title: 'no share facility', nav: {} as ShareNavigator, read: video },
    { title: 'no navigator', nav: undefined, read: video },
    {
      title: 'a dismissed share sheet',
      nav: {
        canShare: () => true,
        share: async () => Promise.reject(new DOMException('dismissed', 'AbortError')),
      },
      read: video,
    },
    {
      title: 'a video that cannot be read back',
      nav: { canShare: () => true, share: async (): Promise<void> => undefined },
      read: () => Promise.reject(new TypeError('revoked')),
    },
    {
      title: 'canShare throwing',
      nav: {
        canShare: () => {
          throw new Error('bad data');
        },
        share: async (): Promise<void> => undefined,
      },
      read: video,
    },
  ])('downloads once after $title', async ({ nav, read }) => {
    const { downloads } = await runShare(nav, read);
    expect(downloads).toBe(1);
  });
});
