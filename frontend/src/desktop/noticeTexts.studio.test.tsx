import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { StudioApp } from '../StudioApp';
import { translations } from '../i18n/translations';
import { pngFile, stubFetch } from '../testing/studioTestKit';
import { NOTICE_TEXTS_CHANNEL, noticeTexts, type DesktopWindow } from './noticeTexts';

const desktop = window as Window & DesktopWindow;
let postMessage: ReturnType<typeof vi.fn<(message: unknown) => void>>;

beforeEach(() => {
  localStorage.clear();
  postMessage = vi.fn<(message: unknown) => void>();
  desktop.webkit = { messageHandlers: { [NOTICE_TEXTS_CHANNEL]: { postMessage } } };
  vi.spyOn(navigator, 'language', 'get').mockReturnValue('tr-TR');
  stubFetch(() => new Promise<Response>(() => undefined));
});

afterEach(() => {
  cleanup();
  delete desktop.webkit;
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const languageButton = (label: string) => screen.getByText(label).closest('button') as HTMLButtonElement;

describe('the desktop window hears the download notice texts', () => {
  it('in the studio language at start and again after each switch', async () => {
    render(<StudioApp />);
    await vi.waitFor(() => expect(postMessage).toHaveBeenCalled());
    expect(postMessage).toHaveBeenLastCalledWith(noticeTexts(translations.tr));
    fireEvent.click(languageButton('FR'));
    await vi.waitFor(() => expect(postMessage).toHaveBeenLastCalledWith(noticeTexts(translations.fr)));
    fireEvent.click(languageButton('EN'));
    await vi.waitFor(() => expect(postMessage).toHaveBeenLastCalledWith(noticeTexts(translations.en)));
    expect(postMessage).toHaveBeenCalledTimes(3);
  });

  it('again when a new video is started, so the notice of the last download goes', async () => {
    render(<StudioApp />);
    await vi.waitFor(() => expect(postMessage).toHaveBeenCalledTimes(1));
    fireEvent.click(languageButton('FR'));
    await vi.waitFor(() => expect(postMessage).toHaveBeenCalledTimes(2));
    fireEvent.drop(screen.getByTestId('drop-zone'), { dataTransfer: { files: [pngFile()] } });
    await vi.waitFor(() => expect(screen.getByAltText('Aperçu de la photo')).toBeTruthy());
    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true });
    await vi.waitFor(() => expect(postMessage).toHaveBeenCalledTimes(3));
    expect(postMessage).toHaveBeenLastCalledWith(noticeTexts(translations.fr));
  });
});
