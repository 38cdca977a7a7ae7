import type { LanguageId } from '../i18n/translations';
import type { FontStyleId, ThemeId } from '../themes';

/** The web view's deferred install offer. */
export interface InstallPromptEvent extends Event {
  prompt(): Promise<unknown>;
  readonly userChoice: Promise<{ outcome: string }>;
}

export interface StudioState {
  currentLang: LanguageId;
  isDarkScheme: boolean;
  photoFile: File | null;
  previewUrl: string | null;
  sourceUrl: string | null;
  isCropOpen: boolean;
  selectedTheme: ThemeId;
  personName: string;
  fontStyle: FontStyleId;
  isSoundMuted: boolean;
  isLoading: boolean;
  progress: number;
  message: string;
  status: string;
  videoUrl: string | null;
  errorText: string | null;
  installPromptEvent: InstallPromptEvent | null;
  isInstalled: boolean;
}

export type StudioMode = 'progress' | 'result' | 'editor';

export function studioMode(state: Pick<StudioState, 'isLoading' | 'videoUrl'>): StudioMode {
  if (state.isLoading) return 'progress';
  return state.videoUrl ? 'result' : 'editor';
}

/** Every way of starting a job checks this, so a finished video is never replaced by another. */
export function canStartJob(state: Pick<StudioState, 'photoFile' | 'isLoading' | 'videoUrl'>): boolean {
  return state.photoFile !== null && !state.isLoading && state.videoUrl === null;
}
