import { useEffect, useRef } from 'preact/hooks';
import { SoundEngine } from '../audio/SoundEngine';
import type { TextTable } from '../i18n/translations';
import { CircleExclamationPoint, CircleQuestionMark, Download, RefreshCw, Share2, Sparkles } from '../icons';
import type { Playback } from '../studio/studioState';
import { videoFormatRecord, type VideoFormatId } from '../studio/videoFormats';

export interface ResultPanelProps {
  /** What the player loads: the object URL, or on the desktop the app-origin download. */
  playUrl: string;
  format: VideoFormatId;
  playback: Playback;
  onPlaying: () => void;
  onPlayFailed: () => void;
  onRetry: () => void;
  onReset: () => void;
  /** Back to the editor with the same photo and choices, to make another video of it. */
  onAnotherLook: () => void;
  onDownload: () => void;
  onShare: () => void;
  t: TextTable;
}

// Labels stay on one line; the row shows only from md up, where every language's labels fit whole.
const BUTTON =
  'btn-tactile flex min-w-0 items-center justify-center gap-1.5 whitespace-nowrap rounded-xl p-3 text-xs';

function pressed(action: () => void) {
  return () => {
    SoundEngine.playClickSound();
    action();
  };
}

export function ResultPanel(props: ResultPanelProps) {
  const { playUrl, playback, onReset, onDownload, onShare, t } = props;
  const format = videoFormatRecord(props.format);
  // The finished video takes the focus, so it can be played, paused and searched with the keyboard at once.
  const video = useRef<HTMLVideoElement>(null);
  const statusLine = useRef<HTMLDivElement>(null);
  const actions = useRef<HTMLDivElement>(null);
  useEffect(() => {
    video.current?.focus({ preventScroll: true });
    // The player comes into view with its status line and its actions (the phone's are in the bar).
    const last = actions.current?.offsetParent ? actions.current : video.current;
    last?.scrollIntoView?.({ block: 'nearest' });
    statusLine.current?.scrollIntoView?.({ block: 'nearest' });
  }, []);
  useEffect(() => {
    const element = video.current;
    // A media player keeps the whole file until its element is emptied; the panel gives it back as it goes.
    return () => {
      if (!element) return;
      try {
        element.pause();
        element.removeAttribute('src');
        element.load();
      } catch {
        // Nothing to give back where the page has no media player.
      }
    };
  }, []);
  return (
    <section
      class="result-stage mx-auto flex w-full max-w-2xl flex-col gap-5"
      data-testid="result-panel"
      data-format={format.id}
      data-playback={playback}
    >
      <div ref={statusLine} class="flex w-full items-center justify-between px-1">
        <div class="flex items-center gap-2">
          {playback === 'failed' ? (
            <>
              <CircleExclamationPoint size={16} class="text-red-400" />
              <span class="font-mono text-xs font-bold text-red-700 dark:text-red-400">
                {t.videoPlayError}
              </span>
            </>
          ) : (
            <>
              <Sparkles size={16} class="text-poke-yellow" />
              <span class="font-mono text-xs font-bold text-amber-700 dark:text-poke-yellow">
                {/* Ready is said only once the player has the video, never before it fails. */}
                {playback === 'playing' ? t.videoCompleted : t.videoLoading}
              </span>
            </>
          )}
        </div>
        <span class="font-mono text-[10px] text-slate-600 dark:text-slate-400">
          {t.videoSpecs.replace('{ratio}', format.ratio)}
        </span>
      </div>

      {/* On a phone the player spans the whole screen width, past the card's padding. */}
      <div class="relative left-1/2 w-screen -translate-x-1/2 sm:static sm:w-full sm:translate-x-0">
        <div
          class={`${format.frameClass} relative overflow-hidden border-y border-slate-700 bg-black shadow-lg sm:rounded-xl sm:border`}
        >
          {/* eslint-disable-next-line jsx-a11y/media-has-caption -- the only words spoken are the
              announced line, which the video itself shows on screen as it is said */}
          <video
            ref={video}
            src={playUrl}
            controls
            autoplay
            playsInline
            onLoadedData={props.onPlaying}
            onError={props.onPlayFailed}
            class="h-full w-full object-contain"
          />
          {playback === 'failed' && (
            <div class="absolute inset-0 flex flex-col items-center justify-center gap-3 bg-slate-950/85 p-4 text-center">
              <p class="text-sm font-bold text-white">{t.videoPlayError}</p>
              <button
                type="button"
                onClick={pressed(props.onRetry)}
                class={`${BUTTON} bg-poke-yellow font-black tracking-wider text-slate-950 uppercase shadow-md hover:bg-yellow-400`}
              >
                <RefreshCw size={16} class="shrink-0" />
                <span>{t.videoRetryBtn}</span>
              </button>
            </div>
          )}
        </div>
      </div>

      {/* Phones have these actions in the bottom bar. */}
      <div ref={actions} class="hidden grid-cols-4 gap-2.5 md:grid">
        <button
          type="button"
          onClick={pressed(props.onAnotherLook)}
          class={`${BUTTON} border border-slate-300 bg-slate-100 font-bold text-slate-800 hover:bg-slate-200 dark:border-slate-700 dark:bg-slate-800 dark:text-slate-200 dark:hover:bg-slate-700`}
        >
          <Sparkles size={16} class="shrink-0" />
          <span>{t.anotherLookBtn}</span>
        </button>
        <button
          type="button"
          onClick={pressed(onReset)}
          class={`${BUTTON} border border-slate-300 bg-slate-100 font-bold text-slate-800 hover:bg-slate-200 dark:border-slate-700 dark:bg-slate-800 dark:text-slate-200 dark:hover:bg-slate-700`}
        >
          <RefreshCw size={16} class="shrink-0" />
          <span>{t.newVideoBtn}</span>
        </button>
        <button
          type="button"
          onClick={pressed(onDownload)}
          class={`${BUTTON} bg-poke-yellow font-black tracking-wider text-slate-950 uppercase shadow-md hover:bg-yellow-400`}
        >
          <Download size={16} class="shrink-0" />
          <span>{t.downloadBtn}</span>
        </button>
        <button
          type="button"
          onClick={pressed(onShare)}
          class={`${BUTTON} bg-poke-blue font-black tracking-wider text-white uppercase shadow-md hover:bg-blue-600`}
        >
          <Share2 size={16} class="shrink-0" />
          <span>{t.shareBtn}</span>
        </button>
      </div>

      <div class="flex w-full items-center justify-center gap-2 rounded-xl border border-slate-300 bg-slate-100 p-3 text-center dark:border-slate-800 dark:bg-slate-900/60">
        <CircleQuestionMark size={16} class="shrink-0 text-poke-yellow" />
        <p class="text-xs text-slate-600 dark:text-slate-400">{t.shareAdvice}</p>
      </div>
    </section>
  );
}
