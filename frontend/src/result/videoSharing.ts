import type { LanguageId } from '../i18n/translations';
import { lowerByNameRule } from '../studio/nameRule';

/**
 * Lower-cased by the name's casing rules, so a Turkish İ becomes i and I becomes ı, in any studio.
 * Path separators become "_" too: a browser keeps only what follows the last one ("AC/DC" would save as "dc.mp4").
 */
export function videoFileName(name: string, lang: LanguageId): string {
  return `vidi_zovu_${lowerByNameRule(name, lang).replace(/[\s/\\]+/g, '_')}.mp4`;
}

export function shareTextFor(template: string, name: string): string {
  // A replacer function keeps "$&" and friends in a name literal.
  return template.replace('{name}', () => name);
}

/** Saves the video through a temporary download link. */
export function downloadVideoFile(videoUrl: string, fileName: string, doc: Document = document): void {
  const link = doc.createElement('a');
  link.href = videoUrl;
  link.download = fileName;
  doc.body.appendChild(link);
  link.click();
  link.remove();
}

export interface ShareNavigator {
  share?: (data: ShareData) => Promise<void>;
  canShare?: (data: ShareData) => boolean;
}

export interface ShareRequest {
  videoUrl: string;
  fileName: string;
  title: string;
  text: string;
}

function isDismissal(error: unknown): boolean {
  return error !== null && typeof error === 'object' && (error as { name?: unknown }).name === 'AbortError';
}

/**
 * Shares the video file where the platform can; everywhere else the file is downloaded instead, since
 * sending only the text would leave out the video. A dismissed share sheet does nothing.
 */
export async function shareVideoFile(
  request: ShareRequest,
  nav: ShareNavigator | undefined,
  readVideo: (url: string) => Promise<Blob>,
  download: () => void,
): Promise<void> {
  if (!nav || typeof nav.share !== 'function' || typeof nav.canShare !== 'function') {
    download();
    return;
  }
  let withFile: ShareData;
  try {
    const bytes = await readVideo(request.videoUrl);
    const file = new File([bytes], request.fileName, { type: 'video/mp4' });
    withFile = { files: [file], title: request.title, text: request.text };
    if (!nav.canShare(withFile)) {
      download();
      return;
    }
  } catch {
    download();
    return;
  }
  try {
    await nav.share(withFile);
  } catch (error) {
    if (!isDismissal(error)) download();
  }
}

export async function readBlob(url: string): Promise<Blob> {
  const response = await fetch(url);
  return response.blob();
}
