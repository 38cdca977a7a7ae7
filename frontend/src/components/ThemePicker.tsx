import type { TextTable } from '../i18n/translations';
import { Flame, Sparkles, Tv, Zap, type IconComponent } from '../icons';
import { SoundEngine } from '../audio/SoundEngine';
import { THEMES, type ThemeIconName, type ThemeId } from '../themes';
import { CatalogueText } from './CatalogueText';

export interface ThemePickerProps {
  /** May hold an unknown id, in which case no card is selected. */
  selectedTheme: string;
  onSelectTheme: (theme: ThemeId) => void;
  t: TextTable;
}

const THEME_ICONS: Readonly<Record<ThemeIconName, IconComponent>> = {
  sparkles: Sparkles,
  flame: Flame,
  zap: Zap,
};

export function ThemePicker({ selectedTheme, onSelectTheme, t }: ThemePickerProps) {
  return (
    <section class="flex w-full flex-col gap-2">
      <div class="flex items-center justify-between">
        <div class="flex items-center gap-1.5">
          <Tv size={14} class="text-poke-yellow" />
          <span class="text-[11px] font-bold tracking-wider text-slate-700 uppercase dark:text-slate-300">
            {t.themeSectionTitle}
          </span>
        </div>
        <span class="font-mono text-[10px] tracking-widest text-slate-600 dark:text-slate-400">
          {t.themeCount}
        </span>
      </div>

      <div class="grid grid-cols-3 gap-2.5">
        {THEMES.map((theme) => {
          const selected = theme.id === selectedTheme;
          const Icon = THEME_ICONS[theme.icon];
          return (
            <button
              key={theme.id}
              type="button"
              aria-pressed={selected}
              data-theme={theme.id}
              onClick={() => {
                SoundEngine.playClickSound();
                onSelectTheme(theme.id);
              }}
              class={`btn-tactile relative flex flex-col items-center rounded-xl border p-3 ${
                selected
                  ? 'border-poke-yellow bg-slate-100 shadow-md ring-1 ring-poke-yellow/40 dark:bg-slate-800/90'
                  : 'border-slate-300 bg-white hover:border-slate-400 dark:border-slate-800 dark:bg-slate-900/60 dark:hover:border-slate-600'
              }`}
            >
              {selected && (
                <span class="absolute -top-2 left-1/2 -translate-x-1/2 rounded bg-poke-yellow px-1.5 py-0.5 text-[8px] font-black tracking-widest text-slate-950 uppercase">
                  {t.activeBadge}
                </span>
              )}
              <span
                class={`mb-2 rounded border px-1.5 py-0.5 font-mono text-[9px] font-bold ${theme.channelClass}`}
              >
                {theme.channelLabel}
              </span>
              <span class="mb-1.5 rounded-lg bg-slate-100 p-2 text-slate-800 dark:bg-slate-800/60 dark:text-slate-200">
                <Icon size={16} />
              </span>
              <span class="text-xs leading-tight font-bold text-slate-900 dark:text-slate-100">
                <CatalogueText t={t} k={theme.nameKey} />
              </span>
              <span class="mt-0.5 text-[9px] text-slate-600 dark:text-slate-400">{theme.badge}</span>
            </button>
          );
        })}
      </div>
    </section>
  );
}
