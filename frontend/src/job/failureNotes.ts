import type { TextTable } from '../i18n/translations';
import type { StudioNote } from '../studio/studioState';

/** Where the studio runs: in a browser against the render service, or in the desktop window. */
export type Road = 'web' | 'desktop';

/** The desktop window serves the studio from its own scheme and answers /api/ in-process. */
export function currentRoad(
  protocol: string = typeof location === 'undefined' ? '' : location.protocol,
): Road {
  return protocol === 'morlix:' ? 'desktop' : 'web';
}

/** The service's stable failure codes the studio has its own words for. */
export const ERROR_CODE_KEYS: Readonly<Record<string, keyof TextTable>> = {
  photo_unreadable: 'errorPhotoUnreadable',
  photo_too_large: 'errorPhotoTooLarge',
  photo_too_many_pixels: 'errorPhotoTooManyPixels',
  no_subject: 'errorNoSubject',
  name_invalid: 'errorNameInvalid',
  choice_invalid: 'errorChoiceInvalid',
  queue_full: 'errorQueueFull',
  shutting_down: 'errorShuttingDown',
  cancelled: 'errorCancelled',
  not_found: 'errorNotFound',
  internal: 'errorInternal',
};

/**
 * A refusal or failure as the banner tells it: the studio's own words for a known code, the service's
 * detail otherwise, and the studio's words for what failed (`fallback`) when the service said nothing.
 * On the desktop an uncoded server failure is the built-in engine failing to start, with the engine's
 * own reason.
 */
export function noteForAnswer(
  httpStatus: number,
  code: string | null,
  detail: string | null,
  road: Road,
  fallback: keyof TextTable,
): StudioNote {
  if (code !== null && Object.hasOwn(ERROR_CODE_KEYS, code)) return { key: ERROR_CODE_KEYS[code] };
  if (code === null && road === 'desktop' && httpStatus >= 500)
    return { key: 'engineStartFailed', reason: detail ?? '' };
  return detail === null ? { key: fallback } : { detail };
}
