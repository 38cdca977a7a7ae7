import type { LanguageId, TextTable } from '../i18n/translations';
import type { EngineState } from '../studio/studioState';
import { Moon, Smartphone, Sun, Volume2, VolumeX } from '../icons';
import { LanguageSwitcher } from './LanguageSwitcher';

export interface NavigationBarProps {
  t: TextTable;
  engine: EngineState;
  currentLang: LanguageId;
  onSelectLang: (lang: LanguageId) => void;
  isDarkScheme: boolean;
  onToggleColorScheme: () => void;
  isSoundMuted: boolean;
  onToggleMute: () => void;
  showInstall: boolean;
  onInstall: () => void;
}

const TOGGLE =
  'btn-tactile rounded-xl border border-slate-300 bg-white p-2 dark:border-slate-800 dark:bg-slate-900/80';

const ENGINE_LIGHT: Readonly<Record<EngineState, string>> = {
  checking: 'bg-slate-400 ring-slate-400/20',
  online: 'bg-emerald-500 ring-emerald-500/20',
  offline: 'bg-red-600 ring-red-600/20',
};

const ENGINE_TEXT: Readonly<Record<EngineState, keyof TextTable>> = {
  checking: 'engineChecking',
  online: 'engineReady',
  offline: 'engineOffline',
};

export function NavigationBar(props: NavigationBarProps) {
  const { t, isDarkScheme, isSoundMuted } = props;
  return (
    <nav class="mb-3 flex w-full max-w-5xl items-center justify-between border-b border-slate-300 pt-2 pb-3 dark:border-slate-800">
      <div class="flex items-center gap-2" data-engine={props.engine}>
        <span
          aria-hidden="true"
          class={`h-2.5 w-2.5 shrink-0 rounded-full ring-2 ${ENGINE_LIGHT[props.engine]}`}
        />
        <span class="font-mono text-[11px] font-bold tracking-wider text-slate-600 uppercase dark:text-slate-400">
          {t[ENGINE_TEXT[props.engine]]}
        </span>
      </div>
      <div class="flex items-center gap-2">
        <LanguageSwitcher currentLang={props.currentLang} onSelectLang={props.onSelectLang} />
        <button
          type="button"
          class={TOGGLE}
          title={isDarkScheme ? t.schemeLightTitle : t.schemeDarkTitle}
          aria-label={isDarkScheme ? t.schemeLightLabel : t.schemeDarkLabel}
          onClick={props.onToggleColorScheme}
        >
          {isDarkScheme ? (
            <Sun size={16} class="text-poke-yellow" />
          ) : (
            <Moon size={16} class="text-indigo-600" />
          )}
        </button>
        <button
          type="button"
          class={TOGGLE}
          title={isSoundMuted ? t.unmuteTitle : t.muteTitle}
          aria-label={isSoundMuted ? t.unmuteLabel : t.muteLabel}
          onClick={props.onToggleMute}
        >
          {isSoundMuted ? (
            <VolumeX size={16} class="text-red-400" />
          ) : (
            <Volume2 size={16} class="text-poke-yellow" />
          )}
        </button>
        {props.showInstall && (
          <button
            type="button"
            onClick={props.onInstall}
            class="btn-tactile hidden items-center gap-1.5 rounded-xl border border-poke-blue/50 bg-poke-blue/20 px-3 py-1.5 text-xs font-bold text-blue-700 shadow-sm dark:text-poke-yellow hover:bg-poke-blue/30 sm:flex"
          >
            <Smartphone size={14} />
            <span>{t.installApp}</span>
          </button>
        )}
      </div>
    </nav>
  );
}
