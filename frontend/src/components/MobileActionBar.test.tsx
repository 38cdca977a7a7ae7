import { describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { MobileActionBar } from './MobileActionBar';
import { translations, type LanguageId } from '../i18n/translations';
import { recordClicks } from '../testing/clickRecorder';

const calls = recordClicks();

interface Flags {
  hasImage: boolean;
  isLoading: boolean;
  hasVideo: boolean;
  generateBlocked?: boolean;
}

function showBar(flags: Flags, lang: LanguageId = 'en') {
  render(
    <MobileActionBar
      {...flags}
      onCameraClick={() => calls.push('camera')}
      onSubmit={() => calls.push('submit')}
      onDownload={() => calls.push('download')}
      onShare={() => calls.push('share')}
      onReset={() => calls.push('reset')}
      onAnotherLook={() => calls.push('another look')}
      t={translations[lang]}
    />,
  );
  return screen.getAllByRole('button') as HTMLButtonElement[];
}

const t = translations.en;

// Where the bar shows, how it keeps clear of a phone's home indicator and its turning icon are checked
// as Chromium draws them (tests/browser/mobile and progressLook).
describe('MobileActionBar', () => {
  it.each([
    {
      hasImage: false,
      isLoading: false,
      hasVideo: false,
      buttons: [`${t.cameraBtn}`, `${t.generateBtn}`],
      enabled: [true, false],
    },
    {
      hasImage: true,
      isLoading: false,
      hasVideo: false,
      buttons: [`${t.generateBtn}`],
      enabled: [true],
    },
    {
      hasImage: true,
      isLoading: true,
      hasVideo: false,
      buttons: [`${t.generatingBtn}`],
      enabled: [false],
    },
    {
      hasImage: true,
      isLoading: false,
      hasVideo: true,
      buttons: [t.downloadBtn, t.anotherLookBtn, t.newVideoBtn, t.shareBtn],
      enabled: [true, true, true, true],
    },
    {
      hasImage: false,
      isLoading: true,
      hasVideo: true,
      buttons: [t.downloadBtn, t.anotherLookBtn, t.newVideoBtn, t.shareBtn],
      enabled: [true, true, true, true],
    },
    {
      hasImage: false,
      isLoading: false,
      hasVideo: true,
      buttons: [t.downloadBtn, t.anotherLookBtn, t.newVideoBtn, t.shareBtn],
      enabled: [true, true, true, true],
    },
  ])(
    'image $hasImage, loading $isLoading, video $hasVideo',
    ({ hasImage, isLoading, hasVideo, buttons, enabled }) => {
      const shown = showBar({ hasImage, isLoading, hasVideo });
      expect(shown.map((button) => button.textContent)).toEqual(buttons);
      expect(shown.map((button) => !button.disabled)).toEqual(enabled);
    },
  );

  it('names the four result buttons by their visible labels in the active language', () => {
    for (const lang of ['en', 'tr', 'fr'] as const) {
      const texts = translations[lang];
      const shown = showBar({ hasImage: true, isLoading: false, hasVideo: true }, lang);
      expect(
        [texts.downloadBtn, texts.anotherLookBtn, texts.newVideoBtn, texts.shareBtn].map((name) =>
          screen.getByRole('button', { name }),
        ),
      ).toEqual(shown);
      cleanup();
    }
  });

  it('result buttons click first, then act', () => {
    const [download, anotherLook, reset, share] = showBar({
      hasImage: true,
      isLoading: false,
      hasVideo: true,
    });
    fireEvent.click(download);
    fireEvent.click(share);
    fireEvent.click(anotherLook);
    fireEvent.click(reset);
    expect(calls).toEqual(['click', 'download', 'click', 'share', 'click', 'another look', 'click', 'reset']);
  });

  it('editing buttons click first, then act', () => {
    const [camera] = showBar({ hasImage: false, isLoading: false, hasVideo: false });
    fireEvent.click(camera);
    cleanup();
    const [generate] = showBar({ hasImage: true, isLoading: false, hasVideo: false });
    fireEvent.click(generate);
    expect(calls).toEqual(['click', 'camera', 'click', 'submit']);
  });

  it.each([
    { hasImage: false, isLoading: false },
    { hasImage: true, isLoading: true },
    { hasImage: true, isLoading: false, generateBlocked: true },
  ])('a disabled generate button (%o) plays and starts nothing', (flags) => {
    const generate = showBar({ ...flags, hasVideo: false }).at(-1) as HTMLButtonElement;
    expect(generate.disabled).toBe(true);
    fireEvent.click(generate);
    expect(calls).toEqual([]);
  });
});
