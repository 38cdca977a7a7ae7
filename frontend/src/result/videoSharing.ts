/** The announced name: what was typed (already upper-cased, untrimmed), or the default name when empty. */
export function announcedName(personName: string, defaultName: string): string {
  return personName !== '' ? personName : defaultName;
}

/**
 * Lower-cased without regard to the UI language, so the name is the same whichever language is active.
 * Path separators become "_" too: a browser keeps only what follows the last one ("AC/DC" would save as "dc.mp4").
 */
export function videoFileName(name: string): string {
  return `vidi_zovu_${name.toLowerCase().replace(/[\s/\\]+/g, '_')}.mp4`;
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

/**
 * Shares the video file where the platform can, else just the title and text, else downloads it.
 * Any failure along the way (unreadable video, refusal, a dismissed sheet) downloads instead.
 */
export async function shareVideoFile(
  request: ShareRequest,
  nav: ShareNavigator | undefined,
  readVideo: (url: string) => Promise<Blob>,
  download: () => void,
): Promise<void> {
  try {
    const bytes = await readVideo(request.videoUrl);
    const file = new File([bytes], request.fileName, { type: 'video/mp4' });
    const withFile: ShareData = { files: [file], title: request.title, text: request.text };
    if (
      nav &&
      typeof nav.canShare === 'function' &&
      typeof nav.share === 'function' &&
      nav.canShare(withFile)
    ) {
      await nav.share(withFile);
    } else if (nav && typeof nav.share === 'function') {
      await nav.share({ title: request.title, text: request.text });
    } else {
      download();
    }
  } catch {
    download();
  }
}

export async function readBlob(url: string): Promise<Blob> {
  const response = await fetch(url);
  return response.blob();
}
