import type { TextTable } from '../i18n/translations';
import { Film } from '../icons';
import { SoundEngine } from '../audio/SoundEngine';
import { VIDEO_FORMATS, type VideoFormatId } from '../studio/videoFormats';

export interface FormatPickerProps {
  videoFormat: VideoFormatId;
  onSelectFormat: (format: VideoFormatId) => void;
  t: TextTable;
}

// A small frame in each option's own proportions, drawn at a common height.
const FRAME_LOOK: Readonly<Record<VideoFormatId, string>> = {
  landscape: 'h-4 w-7',
  portrait: 'h-6 w-3.5',
  square: 'h-5 w-5',
};

export function FormatPicker({ videoFormat, onSelectFormat, t }: FormatPickerProps) {
  return (
    <section class="flex w-full flex-col gap-2" aria-labelledby="format-title">
      <div class="flex items-center gap-1.5">
        <Film size={14} class="text-poke-yellow" />
        <span
          id="format-title"
          class="text-[11px] font-bold tracking-wider text-slate-700 uppercase dark:text-slate-300"
        >
          {t.formatTitle}
        </span>
      </div>
      <div class="grid grid-cols-3 gap-2.5">
        {VIDEO_FORMATS.map((format) => {
          const selected = format.id === videoFormat;
          return (
            <button
              key={format.id}
              type="button"
              aria-pressed={selected}
              data-format={format.id}
              onClick={() => {
                SoundEngine.playClickSound();
                onSelectFormat(format.id);
              }}
              class={`btn-tactile flex items-center justify-center gap-2 rounded-xl border px-2 py-2.5 ${
                selected
                  ? 'border-poke-yellow bg-slate-100 shadow-md ring-1 ring-poke-yellow/40 dark:bg-slate-800/90'
                  : 'border-slate-300 bg-white hover:border-slate-400 dark:border-slate-800 dark:bg-slate-900/60 dark:hover:border-slate-600'
              }`}
            >
              <span
                aria-hidden="true"
                class={`shrink-0 rounded-sm border-2 ${FRAME_LOOK[format.id]} ${
                  selected ? 'border-poke-yellow' : 'border-slate-400 dark:border-slate-500'
                }`}
              />
              <span class="text-[11px] leading-tight font-bold text-slate-900 dark:text-slate-100">
                {t[format.nameKey]}
              </span>
            </button>
          );
        })}
      </div>
    </section>
  );
}
