export interface ObjectUrlApi {
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
}

export interface MediaUrls {
  readonly sourceUrl: string | null;
  readonly previewUrl: string | null;
  readonly videoUrl: string | null;
}

const EMPTY: MediaUrls = { sourceUrl: null, previewUrl: null, videoUrl: null };

/**
 * Owns every object URL the studio makes (photo, crop, video) and revokes them by the studio's rules.
 * Only blob: URLs are revoked, and each at most once, however the operations interleave.
 */
export class ObjectUrlLedger {
  private urls: MediaUrls = EMPTY;
  private readonly revoked = new Set<string>();

  constructor(private readonly api: ObjectUrlApi) {}

  get current(): MediaUrls {
    return this.urls;
  }

  /** A new photo replaces the photo, its crop and any finished video. */
  acceptPhoto(file: Blob): MediaUrls {
    const { sourceUrl, previewUrl, videoUrl } = this.urls;
    this.revoke(sourceUrl);
    if (previewUrl !== sourceUrl) this.revoke(previewUrl);
    this.revoke(videoUrl);
    const url = this.api.createObjectURL(file);
    this.urls = { sourceUrl: url, previewUrl: url, videoUrl: null };
    return this.urls;
  }

  /** A crop replaces only the previous crop; the uncropped source stays alive for later crops. */
  applyCrop(image: Blob): MediaUrls {
    const { sourceUrl, previewUrl } = this.urls;
    if (previewUrl !== sourceUrl) this.revoke(previewUrl);
    this.urls = { ...this.urls, previewUrl: this.api.createObjectURL(image) };
    return this.urls;
  }

  /** The finished video; revoked only by a new photo or a reset. */
  setVideo(video: Blob): MediaUrls {
    this.urls = { ...this.urls, videoUrl: this.api.createObjectURL(video) };
    return this.urls;
  }

  /** Going back to the editor with the same photo: only the video goes. */
  dropVideo(): MediaUrls {
    this.revoke(this.urls.videoUrl);
    this.urls = { ...this.urls, videoUrl: null };
    return this.urls;
  }

  reset(): MediaUrls {
    const { sourceUrl, previewUrl, videoUrl } = this.urls;
    this.revoke(previewUrl);
    if (sourceUrl !== previewUrl) this.revoke(sourceUrl);
    this.revoke(videoUrl);
    this.urls = EMPTY;
    return this.urls;
  }

  private revoke(url: string | null): void {
    if (!url || !url.startsWith('blob:') || this.revoked.has(url)) return;
    this.revoked.add(url);
    this.api.revokeObjectURL(url);
  }
}
