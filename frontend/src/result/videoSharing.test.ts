import { afterEach, describe, expect, it, vi } from 'vitest';
import { announcedName } from '../studio/nameRule';
import { translations } from '../i18n/translations';
import {
  downloadVideoFile,
  shareTextFor,
  shareVideoFile,
  videoFileName,
  type ShareNavigator,
} from './videoSharing';

describe('video file name', () => {
  it.each([
    { typed: '', lang: 'en', file: 'vidi_zovu_morlix.mp4' },
    { typed: 'ASH  KETCHUM', lang: 'en', file: 'vidi_zovu_ash_ketchum.mp4' },
    // Blank is no name, as in the preview and the job: the default name's file.
    { typed: '   ', lang: 'en', file: 'vidi_zovu_morlix.mp4' },
    // Turkish rules: the dotted capital loses no dot into a combining mark, the dotless I stays dotless.
    { typed: 'İREM', lang: 'tr', file: 'vidi_zovu_irem.mp4' },
    { typed: 'IŞIK', lang: 'tr', file: 'vidi_zovu_ışık.mp4' },
    // A Turkish name keeps Turkish rules in any studio: no combining dot, no dotted i for I.
    { typed: 'İPEK', lang: 'en', file: 'vidi_zovu_ipek.mp4' },
    { typed: 'ÇİĞDEM YILDIZ', lang: 'fr', file: 'vidi_zovu_çiğdem_yıldız.mp4' },
    { typed: 'PIERRE', lang: 'en', file: 'vidi_zovu_pierre.mp4' },
    { typed: 'MR. MIME\tJR', lang: 'fr', file: 'vidi_zovu_mr._mime_jr.mp4' },
    { typed: ' ÉCLAIR ', lang: 'fr', file: 'vidi_zovu__éclair_.mp4' },
    // A path separator would cut the name down to what follows it.
    { typed: 'AC/DC', lang: 'en', file: 'vidi_zovu_ac_dc.mp4' },
    { typed: 'ÇAĞRI  ŞEN / ../X', lang: 'en', file: 'vidi_zovu_çağrı_şen_.._x.mp4' },
    { typed: 'A\\B', lang: 'fr', file: 'vidi_zovu_a_b.mp4' },
  ] as const)('"$typed" under $lang is saved as $file', ({ typed, lang, file }) => {
    expect(videoFileName(announcedName(typed, translations[lang].morlix), lang)).toBe(file);
  });

  it('is the same whichever language supplies the default name', () => {
    const names = (['tr', 'en', 'fr'] as const).map((lang) =>
      videoFileName(announcedName('', translations[lang].morlix), lang),
    );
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

  it('does nothing more when the share sheet is dismissed', async () => {
    const { shared, downloads } = await runShare({
      canShare: () => true,
      share: async () => Promise.reject(new DOMException('dismissed', 'AbortError')),
    });
    expect(shared).toHaveLength(1);
    expect(downloads).toBe(0);
  });

  // Sending only the text would leave the video out: wherever the file cannot go, it is downloaded.
  it.each([
    {
      title: 'files refused',
      nav: { canShare: () => false, share: async (): Promise<void> => undefined },
      read: video,
    },
    { title: 'no way to ask about files', nav: { share: async (): Promise<void> => undefined }, read: video },
    { title: 'no share facility', nav: {} as ShareNavigator, read: video },
    { title: 'no navigator', nav: undefined, read: video },
    {
      title: 'a share that fails for another reason',
      nav: {
        canShare: () => true,
        share: async () => Promise.reject(new DOMException('not allowed', 'NotAllowedError')),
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
  ])('downloads once after $title, and sends no text-only share', async ({ nav, read }) => {
    const { shared, downloads } = await runShare(nav, read);
    expect(downloads).toBe(1);
    expect(shared.every((data) => (data.files?.length ?? 0) > 0)).toBe(true);
  });
});
