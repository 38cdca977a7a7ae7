import type { TextTable } from '../i18n/translations';
import { CircleExclamationPoint } from '../icons';
import { CatalogueText } from './CatalogueText';

export function StudioHeader({ t }: { t: TextTable }) {
  return (
    <header class="mt-1 mb-4 flex flex-col items-center text-center">
      <div class="flex items-center gap-3">
        <div
          aria-hidden="true"
          class="relative h-10 w-10 shrink-0 overflow-hidden rounded-full border-2 border-white bg-poke-red shadow-md"
        >
          <div class="absolute inset-x-0 top-1/2 h-1 -translate-y-1/2 bg-slate-950" />
          <div class="absolute top-1/2 left-1/2 flex h-3.5 w-3.5 -translate-x-1/2 -translate-y-1/2 items-center justify-center rounded-full border-2 border-slate-950 bg-white">
            <div class="h-1 w-1 rounded-full bg-poke-yellow" />
          </div>
        </div>
        <h1 class="text-poke-stroke text-2xl font-normal tracking-wider text-poke-yellow uppercase sm:text-4xl">
          <CatalogueText t={t} k="appTitle" />{' '}
          <span class="text-slate-900 dark:text-white">
            <CatalogueText t={t} k="morlix" />
          </span>
          ?
        </h1>
      </div>
      <p class="mt-1.5 max-w-md text-xs font-medium text-slate-600 sm:max-w-lg sm:text-sm dark:text-slate-400">
        {t.tagline}
      </p>
    </header>
  );
}

/** The one place where failures are shown; it has no close button and keeps the language it was made in. */
export function ErrorBanner({ text }: { text: string }) {
  return (
    <div
      role="alert"
      class="mb-4 flex w-full items-start gap-3 rounded-2xl border border-red-700/80 bg-red-950/80 p-3.5 shadow-sm"
    >
      <CircleExclamationPoint size={16} class="mt-0.5 shrink-0 text-red-400" />
      <p class="text-xs text-red-200 sm:text-sm">{text}</p>
    </div>
  );
}
