import { useLayoutEffect, useRef } from 'preact/hooks';
import type { TextTable } from '../i18n/translations';
import { Camera, Download, RefreshCw, Share2, Sparkles } from '../icons';
import { SoundEngine } from '../audio/SoundEngine';
import { mobileBarMode } from './mobileBarMode';

export interface MobileActionBarProps {
  hasImage: boolean;
  isLoading: boolean;
  hasVideo: boolean;
  engineDown?: boolean;
  generateBlocked?: boolean;
  onCameraClick: () => void;
  onSubmit: () => void;
  onDownload: () => void;
  onShare: () => void;
  onReset: () => void;
  onAnotherLook: () => void;
  t: TextTable;
}

/** Plays the click, then acts: the callbacks given by the studio play nothing of their own. */
function withClick(action: () => void) {
  return () => {
    SoundEngine.playClickSound();
    action();
  };
}

/** The root custom property holding the bar's height, so the page can keep its end clear of the bar. */
export const BAR_HEIGHT_PROPERTY = '--mobile-bar-height';

export function MobileActionBar(props: MobileActionBarProps) {
  const { t } = props;
  const mode = mobileBarMode(props);

  const bar = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = bar.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const root = document.documentElement;
    const observer = new ResizeObserver(() =>
      root.style.setProperty(BAR_HEIGHT_PROPERTY, `${element.offsetHeight}px`),
    );
    observer.observe(element);
    return () => {
      observer.disconnect();
      root.style.removeProperty(BAR_HEIGHT_PROPERTY);
    };
  }, []);

  return (
    <div
      ref={bar}
      data-testid="mobile-action-bar"
      class="safe-area-bottom fixed inset-x-0 bottom-0 z-40 flex justify-center border-t border-slate-300 bg-white/95 p-3 pb-[calc(0.75rem+env(safe-area-inset-bottom))] shadow-lg md:hidden dark:border-slate-800 dark:bg-slate-900/95"
    >
      <div class="flex w-full max-w-md items-center gap-2">
        {mode.kind === 'result' ? (
          // Download fills the first row and the others share the rows below, so every label stays whole
          // in every language on the narrowest phones.
          <div class="grid w-full grid-cols-2 gap-2">
            <button
              type="button"
              onClick={withClick(props.onDownload)}
              class="btn-tactile col-span-2 flex items-center justify-center gap-1.5 rounded-xl bg-poke-yellow px-3 py-3 text-xs font-black tracking-wider text-slate-950 uppercase shadow-md hover:bg-yellow-400"
            >
              <Download size={16} class="shrink-0" />
              <span>{t.downloadBtn}</span>
            </button>
            <button
              type="button"
              onClick={withClick(props.onAnotherLook)}
              class={`btn-tactile col-span-2 flex items-center justify-center gap-1.5 rounded-xl border border-slate-300 bg-slate-100 px-3 py-3 text-xs font-bold text-slate-800 dark:border-slate-700 dark:bg-slate-800 dark:text-slate-200`}
            >
              <Sparkles size={16} class="shrink-0 text-poke-yellow" />
              <span>{t.anotherLookBtn}</span>
            </button>
            <button
              type="button"
              onClick={withClick(props.onReset)}
              class={`btn-tactile flex items-center justify-center gap-1.5 rounded-xl border border-slate-300 bg-slate-100 px-3 py-3 text-xs font-bold text-slate-800 dark:border-slate-700 dark:bg-slate-800 dark:text-slate-200`}
            >
              <RefreshCw size={16} class="shrink-0" />
              <span>{t.newVideoBtn}</span>
            </button>
            <button
              type="button"
              onClick={withClick(props.onShare)}
              class={`btn-tactile flex items-center justify-center gap-1.5 rounded-xl bg-poke-blue px-3 py-3 text-xs font-black tracking-wider text-white uppercase shadow-md hover:bg-blue-600`}
            >
              <Share2 size={16} class="shrink-0" />
              <span>{t.shareBtn}</span>
            </button>
          </div>
        ) : (
          <>
            {mode.showCamera && (
              <button
                type="button"
                onClick={withClick(props.onCameraClick)}
                class={`btn-tactile flex shrink-0 items-center justify-center gap-1.5 rounded-xl border border-slate-300 bg-slate-100 px-3 py-3 text-xs font-bold whitespace-nowrap text-slate-800 hover:bg-slate-200 dark:border-slate-700 dark:bg-slate-800 dark:text-slate-200 dark:hover:bg-slate-700`}
              >
                <Camera size={16} class="text-poke-yellow" />
                {t.cameraBtn}
              </button>
            )}
            <button
              type="button"
              disabled={!mode.generateEnabled}
              onClick={mode.generateEnabled ? withClick(props.onSubmit) : undefined}
              class={`btn-tactile flex min-w-0 flex-1 items-center justify-center gap-2 rounded-xl border px-3 py-3 text-xs font-black tracking-wider whitespace-nowrap uppercase shadow-md sm:text-sm ${
                mode.generateEnabled
                  ? 'cursor-pointer border-red-500/50 bg-red-600 text-white hover:bg-red-700'
                  : 'cursor-not-allowed border-slate-300 bg-slate-200 text-slate-500 dark:border-slate-700 dark:bg-slate-800'
              }`}
            >
              <Sparkles
                size={16}
                class={`shrink-0 text-poke-yellow ${mode.generating ? 'animate-spin' : ''}`}
              />
              <span class="truncate">{mode.generating ? t.generatingBtn : t.generateBtn}</span>
            </button>
          </>
        )}
      </div>
    </div>
  );
}
