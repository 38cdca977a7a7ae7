import { useState } from 'preact/hooks';
import type { TextTable } from '../i18n/translations';
import { CircleExclamationPoint } from '../icons';
import { silhouettePath } from '../job/photoClient';
import { adviceKey, type CutoutState } from '../studio/cutoutState';
import { noteText } from '../studio/studioState';
import { stageStyleFor } from '../themes';

export interface CutoutPreviewProps {
  cutout: CutoutState;
  selectedTheme: string;
  t: TextTable;
}

/**
 * The real silhouette the video will show, on a burst of the theme's lettering colour (as the video
 * draws it on bright rays); while the service cuts it out, the same place says so. Nothing shows when
 * there is no cut-out to show, so the stage is then the lettering alone.
 */
export function CutoutStage({ cutout, selectedTheme, t }: CutoutPreviewProps) {
  const [brokenUrl, setBrokenUrl] = useState<string | null>(null);
  if (cutout.phase !== 'sending' && cutout.phase !== 'pending' && cutout.phase !== 'ready') return null;
  const url = cutout.phase === 'ready' ? silhouettePath(cutout.photoId) : null;
  // A silhouette that cannot be loaded is left out rather than shown as a broken picture.
  if (url !== null && url === brokenUrl) return null;
  const ray = String(stageStyleFor(selectedTheme).lettering.color);
  return (
    <div
      data-testid="cutout-stage"
      data-phase={cutout.phase}
      class="relative mb-2 flex h-28 w-full max-w-56 items-center justify-center sm:h-32"
    >
      {/* The burst fades into the stage at its rim, so it reads as light rather than as a box. */}
      <div
        aria-hidden="true"
        class="absolute inset-0 [mask-image:radial-gradient(closest-side,black_60%,transparent)]"
        style={{
          background: `radial-gradient(circle at 50% 55%, ${ray} 0 22%, transparent 72%), repeating-conic-gradient(from 0deg at 50% 55%, color-mix(in srgb, ${ray} 55%, transparent) 0 12deg, transparent 12deg 24deg)`,
        }}
      />
      {url !== null ? (
        <img
          data-testid="cutout-silhouette"
          src={url}
          alt={t.silhouetteAlt}
          onError={() => setBrokenUrl(url)}
          class="relative h-full w-full object-contain p-1.5"
        />
      ) : (
        <span class="relative animate-pulse rounded-full bg-slate-950/85 px-2.5 py-1 text-[10px] font-bold text-white">
          {t.cutoutPending}
        </span>
      )}
    </div>
  );
}

/** The text said about the cut-out: advice for a doubtful silhouette, or why this photo cannot be used. */
export function cutoutNote(cutout: CutoutState, t: TextTable): { text: string; refused: boolean } | null {
  if (cutout.phase === 'refused') return { text: noteText(cutout.note, t), refused: true };
  const key = cutout.phase === 'ready' ? adviceKey(cutout.verdict) : null;
  return key === null ? null : { text: t[key], refused: false };
}

/** One short line under the photo; red when the photo cannot be used at all. */
export function CutoutAdvice({ cutout, t }: Omit<CutoutPreviewProps, 'selectedTheme'>) {
  const note = cutoutNote(cutout, t);
  if (note === null) return null;
  return (
    <p
      data-testid="cutout-advice"
      data-refused={note.refused}
      class={`flex items-start gap-1.5 text-xs font-semibold ${
        note.refused ? 'text-red-700 dark:text-red-400' : 'text-amber-800 dark:text-amber-300'
      }`}
    >
      <CircleExclamationPoint size={14} class="mt-px shrink-0" />
      <span>{note.text}</span>
    </p>
  );
}
