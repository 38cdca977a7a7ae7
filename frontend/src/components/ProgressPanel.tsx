import { useEffect, useRef } from 'preact/hooks';
import { SoundEngine } from '../audio/SoundEngine';
import type { TextTable } from '../i18n/translations';
import { CircleCheck, ShieldExclamationPoint, Sparkles, X } from '../icons';
import type { JobNotice, JobStatus } from '../job/jobContract';
import { CatalogueText } from './CatalogueText';

export interface ProgressPanelProps {
  progress: number;
  message: string;
  status: string;
  /** The service's word besides the stage (`renderer_lost`), or empty. */
  notice?: string;
  /** Stops the job; the studio goes back to the editor with every choice intact. */
  onCancel?: () => void;
  t: TextTable;
}

export type TileState = 'done' | 'active' | 'pending';

interface Stage {
  labelKey: keyof TextTable;
  threshold: number;
  digit: string;
}

const STAGES: readonly Stage[] = [
  { labelKey: 'stepBg', threshold: 10, digit: '1' },
  { labelKey: 'stepSil', threshold: 35, digit: '2' },
  { labelKey: 'stepVideo', threshold: 65, digit: '3' },
  { labelKey: 'stepReady', threshold: 100, digit: '4' },
];

// Each stage lights up in the 25 points before its threshold.
const ACTIVE_WINDOW = 25;

/** A tile follows the reported progress alone, never the status. */
export function tileState(progress: number, threshold: number): TileState {
  if (progress >= threshold) return 'done';
  if (progress >= threshold - ACTIVE_WINDOW) return 'active';
  return 'pending';
}

/** Where the bar's fill ends; the service's estimate moves in fractions, and so does the fill. */
export function shownPercentage(progress: number): number {
  return Math.min(100, Math.max(5, progress));
}

/** The figure beside the bar, in whole points: a long row of decimals would only flicker. */
function percentLabel(shown: number): string {
  return `${Math.floor(shown)}%`;
}

/** The stages' own lines, shown whatever message the panel was given. */
export const STAGE_MESSAGES: Readonly<Partial<Record<JobStatus, keyof TextTable>>> = {
  REMOVING_BACKGROUND: 'progressRemovingBg',
  GENERATING_SILHOUETTE: 'progressGeneratingSil',
  RENDERING_VIDEO: 'progressRenderingVideo',
  COMPLETED: 'progressCompleted',
};

/** The other statuses' lines, shown once the studio's own first message has given way to the service's answers. */
export const WAITING_MESSAGES: Readonly<Partial<Record<JobStatus, keyof TextTable>>> = {
  QUEUED: 'progressQueued',
  FAILED: 'errorRenderFailed',
};

/** What the service may say besides the stage, each in the studio's words. */
export const NOTICE_MESSAGES: Readonly<Record<JobNotice, keyof TextTable>> = {
  // The renderer went away: the job waits to be taken over, whatever stage it last reported.
  renderer_lost: 'progressRendererLost',
};

function lookUp(
  table: Readonly<Partial<Record<string, keyof TextTable>>>,
  key: string,
): keyof TextTable | undefined {
  return Object.hasOwn(table, key) ? table[key] : undefined;
}

/**
 * The panel's line, always in the studio's words: a notice's, else the stage's, else the message the
 * studio set when the job started, else the status's (an unknown status reads as the first stage).
 */
export function progressMessage(status: string, message: string, t: TextTable, notice = ''): string {
  const key = lookUp(NOTICE_MESSAGES, notice) ?? lookUp(STAGE_MESSAGES, status);
  if (key) return t[key];
  if (message !== '') return message;
  return t[lookUp(WAITING_MESSAGES, status) ?? 'progressRemovingBg'];
}

const TILE_LOOK: Readonly<Record<TileState, string>> = {
  done: 'bg-poke-blue/20 border-poke-blue/60 text-slate-900 dark:text-slate-100 shadow-sm',
  active:
    'bg-poke-yellow/15 border-poke-yellow/70 text-amber-700 dark:text-poke-yellow ring-2 ring-poke-yellow/40',
  pending:
    'bg-slate-100 border-slate-300 text-slate-600 dark:bg-slate-900/40 dark:border-slate-800 dark:text-slate-400',
};

export function ProgressPanel({ progress, message, status, notice = '', onCancel, t }: ProgressPanelProps) {
  const completed = status === 'COMPLETED';
  const failed = status === 'FAILED';
  const running = !completed && !failed;
  const shown = shownPercentage(progress);

  // A started job takes the keyboard focus along, so the next Tab starts from the panel and a screen
  // reader reads where the job stands.
  const panel = useRef<HTMLElement>(null);
  useEffect(() => panel.current?.focus(), []);

  // The first status shown is remembered silently; only later changes sound.
  const lastStatus = useRef(status);
  useEffect(() => {
    if (status === lastStatus.current) return;
    lastStatus.current = status;
    if (status === 'COMPLETED') SoundEngine.playSuccessFanfare();
    else if (status === 'REMOVING_BACKGROUND' || status === 'GENERATING_SILHOUETTE')
      SoundEngine.playWobbleSound();
  }, [status]);

  const ballLook = completed
    ? 'bg-poke-red shadow-poke-yellow/50 ring-4 ring-poke-yellow scale-105'
    : failed
      ? 'bg-red-800 shadow-black'
      : 'bg-poke-red shadow-red-900/60 animate-pokeball-wobble';
  const dotLook = completed
    ? 'bg-green-500 animate-ping'
    : failed
      ? 'bg-red-600'
      : 'bg-poke-yellow animate-pulse';

  return (
    <section
      ref={panel}
      tabIndex={-1}
      aria-labelledby="progress-title"
      class="flex w-full flex-col items-center gap-5 py-4 outline-none"
      data-status={status}
    >
      <div class="relative">
        <div
          data-testid="progress-ball"
          class={`relative h-20 w-20 overflow-hidden rounded-full border-4 border-slate-900 shadow-2xl transition-all duration-300 sm:h-24 sm:w-24 ${ballLook}`}
        >
          <div class="absolute inset-x-0 bottom-0 h-1/2 bg-white" />
          <div class="absolute inset-x-0 top-1/2 h-2 -translate-y-1/2 bg-slate-950" />
          <div class="absolute top-1/2 left-1/2 flex h-7 w-7 -translate-x-1/2 -translate-y-1/2 items-center justify-center rounded-full border-4 border-slate-950 bg-white shadow-inner sm:h-8 sm:w-8">
            <div class={`h-2.5 w-2.5 rounded-full transition-all ${dotLook}`} />
          </div>
        </div>
        {running && (
          <span
            data-testid="progress-question-mark"
            class="absolute -top-1 -right-2 animate-bounce font-arcade text-xs text-amber-700 dark:text-poke-yellow"
          >
            ?
          </span>
        )}
      </div>

      <div class="flex flex-col items-center gap-1.5 px-4 text-center">
        <h2
          id="progress-title"
          class="flex items-center gap-2 font-arcade text-xs tracking-wider text-amber-700 sm:text-sm dark:text-poke-yellow"
        >
          {completed && (
            <>
              <Sparkles size={16} />
              <span>{t.progressDoneTitle}</span>
            </>
          )}
          {failed && (
            <>
              <ShieldExclamationPoint size={16} class="text-red-400" />
              <span class="text-red-400">{t.progressFailedTitle}</span>
            </>
          )}
          {running && (
            <span>
              <CatalogueText t={t} k="progressTitle" />
            </span>
          )}
        </h2>
        <p
          data-testid="progress-message"
          class="max-w-xs text-xs font-medium text-slate-700 dark:text-slate-300"
        >
          {progressMessage(status, message, t, notice)}
        </p>
      </div>

      <div class="flex w-full max-w-md flex-col gap-1.5 px-2">
        <div class="flex justify-between font-mono text-[11px] text-slate-600 dark:text-slate-400">
          <span id="progress-label">{t.progressLabel}</span>
          <span data-testid="progress-percent" class="font-bold text-amber-700 dark:text-poke-yellow">
            {percentLabel(shown)}
          </span>
        </div>
        <div class="h-3 w-full overflow-hidden rounded-full border border-slate-300 bg-slate-200 p-0.5 shadow-inner dark:border-slate-800 dark:bg-slate-900">
          <div
            data-testid="progress-fill"
            role="progressbar"
            aria-labelledby="progress-label"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.floor(shown)}
            class={`h-full rounded-full bg-linear-to-r transition-all duration-500 ease-out ${
              completed
                ? 'from-green-500 to-emerald-400 shadow-[0_0_12px_#22c55e99]'
                : 'animate-pulse from-poke-red via-amber-500 to-poke-yellow shadow-[0_0_12px_#ffcb0580]'
            }`}
            style={{ width: `${shown}%` }}
          />
        </div>
      </div>

      <ol class="grid w-full max-w-md grid-cols-4 gap-1.5 px-1 pt-1">
        {STAGES.map((stage) => {
          const state = tileState(progress, stage.threshold);
          return (
            <li
              key={stage.labelKey}
              data-stage-state={state}
              class={`flex flex-col items-center rounded-xl border p-2 transition-all ${TILE_LOOK[state]}`}
            >
              {state === 'done' ? (
                <CircleCheck size={14} class="text-poke-yellow" />
              ) : (
                <span class="flex h-3.5 w-3.5 items-center justify-center rounded-full border border-current text-[8px] font-bold">
                  {stage.digit}
                </span>
              )}
              <span class="mt-1 w-full truncate text-center text-[9px] font-bold tracking-tight">
                {t[stage.labelKey]}
              </span>
            </li>
          );
        })}
      </ol>

      {running && onCancel && (
        <button
          type="button"
          onClick={onCancel}
          class="btn-tactile flex items-center gap-1.5 rounded-xl border border-slate-300 bg-slate-100 px-4 py-2 text-xs font-bold text-slate-800 hover:bg-slate-200 dark:border-slate-700 dark:bg-slate-800 dark:text-slate-200 dark:hover:bg-slate-700"
        >
          <X size={14} class="shrink-0" />
          <span>{t.cancelBtn}</span>
        </button>
      )}
    </section>
  );
}
