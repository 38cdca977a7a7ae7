import type { TextTable } from '../i18n/translations';
import type { StudioMode, StudioState } from '../studio/studioState';
import { cutoutNote } from './CutoutPreview';
import { progressMessage } from './ProgressPanel';

/**
 * What a screen reader hears as the studio moves on: each stage of a job, then that the video is ready
 * (only once the player has it) or that it cannot be played; in the editor, what the cut-out of the
 * photo calls for.
 */
export function studioAnnouncement(
  mode: StudioMode,
  job: Pick<StudioState, 'status' | 'message' | 'playback'> &
    Partial<Pick<StudioState, 'notice'>> &
    Partial<Pick<StudioState, 'cutout'>>,
  t: TextTable,
): string {
  if (mode === 'result') {
    if (job.playback === 'playing') return t.videoCompleted;
    return job.playback === 'failed' ? t.videoPlayError : '';
  }
  if (mode === 'progress') return progressMessage(job.status, job.message, t, job.notice);
  return job.cutout ? (cutoutNote(job.cutout, t)?.text ?? '') : '';
}

/**
 * A polite live region that stays mounted for the studio's whole life: regions that appear together with
 * their text are not read out reliably, so the panels report through this one.
 */
export function LiveAnnouncer({ text }: { text: string }) {
  return (
    <p role="status" aria-live="polite" aria-atomic="true" class="sr-only" data-testid="live-announcer">
      {text}
    </p>
  );
}
