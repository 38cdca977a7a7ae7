import type { TextTable } from '../i18n/translations';
import { defaultChoice, type VideoFormatId } from '../job/jobContract';

/** The video's frame; the id travels unchanged to the render service as the form field `format`. */
export type { VideoFormatId };

export const DEFAULT_VIDEO_FORMAT = defaultChoice('format');

export interface VideoFormatRecord {
  readonly id: VideoFormatId;
  readonly ratio: string;
  readonly nameKey: keyof TextTable;
  /** The player's box in the result panel, in the video's own aspect and no taller than `--video-room`. */
  readonly frameClass: string;
}

/** Display order, left to right. */
export const VIDEO_FORMATS: readonly VideoFormatRecord[] = [
  {
    id: 'landscape',
    ratio: '16:9',
    nameKey: 'formatLandscape',
    frameClass: 'aspect-video w-full max-w-[min(100%,calc(var(--video-room)*16/9))] mx-auto',
  },
  {
    id: 'portrait',
    ratio: '9:16',
    nameKey: 'formatPortrait',
    frameClass: 'aspect-[9/16] w-full max-w-[min(100%,calc(var(--video-room)*9/16))] mx-auto',
  },
  {
    id: 'square',
    ratio: '1:1',
    nameKey: 'formatSquare',
    frameClass: 'aspect-square w-full max-w-[min(100%,var(--video-room))] mx-auto',
  },
];

export function videoFormatRecord(id: VideoFormatId): VideoFormatRecord {
  return VIDEO_FORMATS.find((format) => format.id === id) ?? VIDEO_FORMATS[0];
}
