import type { ComponentChildren } from 'preact';
import type { TextTable } from '../i18n/translations';
import { Radio, Type } from '../icons';
import { SoundEngine } from '../audio/SoundEngine';
import { CatalogueText } from './CatalogueText';
import { FONT_STYLES, announcedLine, fontStyleFor, stageStyleFor, type FontStyleId } from '../themes';

export interface RevealPreviewProps {
  /** Shown on the stage above the announced line: the photo's silhouette, once there is one. */
  silhouette?: ComponentChildren;
  /** The typed name, possibly empty or blank. */
  personName: string;
  /** Unknown ids show the classic stage. */
  selectedTheme: string;
  /** Unknown ids show the sans lettering with no button selected. */
  fontStyle: string;
  onSelectFontStyle: (fontStyle: FontStyleId) => void;
  t: TextTable;
}

export function RevealPreview({
  silhouette,
  personName,
  selectedTheme,
  fontStyle,
  onSelectFontStyle,
  t,
}: RevealPreviewProps) {
  const stage = stageStyleFor(selectedTheme);
  const lettering = fontStyleFor(fontStyle);

  return (
    <section class="flex w-full flex-col gap-2">
      <div class="flex items-center justify-between">
        <div class="flex items-center gap-1.5">
          <Type size={14} class="text-poke-yellow" />
          <span class="text-[11px] font-bold tracking-wider text-slate-700 uppercase dark:text-slate-300">
            {t.livePreviewTitle}
          </span>
        </div>
        <div class="flex items-center gap-1 font-mono text-[10px] text-slate-600 dark:text-slate-400">
          <Radio size={12} class="animate-pulse text-red-500" />
          {t.liveStage}
        </div>
      </div>

      <div
        data-testid="reveal-stage"
        class="flex w-full flex-col items-center justify-center overflow-hidden rounded-xl border px-4 py-3.5 shadow-inner transition-colors"
        style={stage.stage}
      >
        {silhouette}
        <span class="mb-0.5 text-[10px] font-bold tracking-widest text-slate-300/80 uppercase">
          {t.livePreviewAnnounce}
        </span>
        {/* The outline is painted under the fill: over it, the 3 px stroke would swallow the letters'
            insides, and the overlapping lettering faces would tangle into a knot of crossing lines. */}
        <span
          data-testid="reveal-line"
          class={`text-center font-black break-all transition-all duration-150 [paint-order:stroke_fill] stage-lettering ${lettering.lineClass}`}
          style={stage.lettering}
        >
          {announcedLine(personName, t)}
        </span>
      </div>

      <div class="grid grid-cols-4 gap-1 rounded-lg border border-slate-300 bg-slate-100 p-1 dark:border-slate-800 dark:bg-slate-900/80">
        {FONT_STYLES.map((style) => {
          const selected = style.id === fontStyle;
          return (
            <button
              key={style.id}
              type="button"
              aria-pressed={selected}
              data-font-style={style.id}
              onClick={() => {
                SoundEngine.playClickSound();
                onSelectFontStyle(style.id);
              }}
              class={`rounded px-2 py-1.5 text-center text-[10px] transition-all ${
                selected
                  ? 'bg-poke-yellow font-black text-slate-950 shadow-sm'
                  : 'font-bold text-slate-600 hover:text-slate-900 dark:text-slate-400 dark:hover:text-slate-100'
              }`}
            >
              <CatalogueText t={t} k={style.labelKey} />
            </button>
          );
        })}
      </div>
    </section>
  );
}
