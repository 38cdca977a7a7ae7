import { SoundEngine } from '../audio/SoundEngine';
import { LANGUAGES, type LanguageId } from '../i18n/translations';

export interface LanguageSwitcherProps {
  currentLang: LanguageId;
  onSelectLang: (lang: LanguageId) => void;
}

export function LanguageSwitcher({ currentLang, onSelectLang }: LanguageSwitcherProps) {
  return (
    <div class="flex items-center rounded-xl border border-slate-300 bg-white/80 p-0.5 shadow-sm dark:border-slate-800 dark:bg-slate-900/80">
      {LANGUAGES.map((lang) => {
        const active = lang.id === currentLang;
        return (
          <button
            key={lang.id}
            type="button"
            aria-pressed={active}
            onClick={() => {
              SoundEngine.playClickSound();
              onSelectLang(lang.id);
            }}
            class={`flex items-center gap-1 rounded-lg px-2 py-1 text-xs font-bold transition-all ${
              active
                ? 'scale-102 bg-poke-yellow text-slate-950 shadow-sm'
                : 'text-slate-600 hover:text-slate-900 dark:text-slate-400 dark:hover:text-white'
            }`}
          >
            <span>{lang.flag}</span>
            <span class="text-[10px]">{lang.label}</span>
          </button>
        );
      })}
    </div>
  );
}
