import type { TextTable } from '../i18n/translations';
import type { StudioNote } from '../studio/studioState';
import { ERROR_CODES, isOneOf, type ErrorCode } from './jobContract';

/** Where the studio runs: in a browser against the render service, or in the desktop window. */
export type Road = 'web' | 'desktop';

/** The desktop window serves the studio from its own scheme and answers /api/ in-process. */
export function currentRoad(
  protocol: string = typeof location === 'undefined' ? '' : location.protocol,
): Road {
  return protocol === 'morlix:' ? 'desktop' : 'web';
}

/** The code of a failure of the engine itself: it could not start, or went away. */
export const ENGINE_UNAVAILABLE: ErrorCode = 'engine_unavailable';

/**
 * The studio's words for each failure code of the service's contract, and for no other.
 * An engine that is unavailable reads differently on each road: see `noteForAnswer`.
 */
export const ERROR_CODE_KEYS: Readonly<Record<ErrorCode, keyof TextTable>> = {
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
  request_invalid: 'errorRequestInvalid',
  not_ready: 'errorNotReady',
  already_finished: 'errorAlreadyFinished',
  store_unavailable: 'errorStoreUnavailable',
  photo_expired: 'errorPhotoExpired',
  [ENGINE_UNAVAILABLE]: 'errorEngineUnavailable',
  request_too_large: 'errorRequestTooLarge',
  // The studio's own requests never earn these: whatever bent one on its way, reloading sends it anew.
  target_too_long: 'errorRequestInvalid',
  head_too_large: 'errorRequestInvalid',
  coding_unsupported: 'errorRequestInvalid',
  version_unsupported: 'errorRequestInvalid',
  method_not_allowed: 'errorRequestInvalid',
  range_unsatisfiable: 'errorRequestInvalid',
  request_timeout: 'errorRequestTimeout',
  origin_refused: 'errorOriginRefused',
  server_busy: 'errorQueueFull',
};

/**
 * A refusal or failure as the banner tells it, always in the studio's own words: the text of its code,
 * or the studio's words for what failed (`fallback`) when the code is missing or unknown. The service's
 * detail is read only where the studio cannot know the reason: the desktop's built-in engine saying why
 * it could not start.
 */
export function noteForAnswer(
  code: string | null,
  detail: string | null,
  road: Road,
  fallback: keyof TextTable,
): StudioNote {
  if (code === ENGINE_UNAVAILABLE && road === 'desktop')
    return { key: 'engineStartFailed', reason: detail ?? '' };
  if (isOneOf(ERROR_CODES, code)) return { key: ERROR_CODE_KEYS[code] };
  return { key: fallback };
}
