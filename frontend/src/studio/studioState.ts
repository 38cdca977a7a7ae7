import type { LanguageId, TextTable } from '../i18n/translations';
import type { MediaUrls } from '../media/objectUrlLedger';
import { DEFAULT_FONT_STYLE, DEFAULT_THEME, type FontStyleId, type ThemeId } from '../themes';
import { NO_CUTOUT, type CutoutState } from './cutoutState';
import { DEFAULT_VIDEO_FORMAT, type VideoFormatId } from './videoFormats';

/** The web view's deferred install offer. */
export interface InstallPromptEvent extends Event {
  prompt(): Promise<unknown>;
  readonly userChoice: Promise<{ outcome: string }>;
}

/**
 * What the banner says, kept as a key (and a reason or detail) rather than a finished sentence, so it
 * follows the active language.
 */
export type StudioNote =
  { readonly key: keyof TextTable; readonly reason?: string } | { readonly detail: string };

/** What the engine light shows: unknown until the first answer. */
export type EngineState = 'checking' | 'online' | 'offline';

/** How far the finished video has come in the player. */
export type Playback = 'loading' | 'playing' | 'failed';

export interface StudioState {
  currentLang: LanguageId;
  isDarkScheme: boolean;
  photoFile: File | null;
  /** What the service makes of `photoFile`: its silhouette and verdict, or why it will not. */
  cutout: CutoutState;
  previewUrl: string | null;
  sourceUrl: string | null;
  isCropOpen: boolean;
  selectedTheme: ThemeId;
  personName: string;
  fontStyle: FontStyleId;
  videoFormat: VideoFormatId;
  isSoundMuted: boolean;
  isLoading: boolean;
  progress: number;
  message: string;
  status: string;
  /** What the service says besides the stage, e.g. `renderer_lost` while the job waits for another renderer. */
  notice: string;
  /** The running job's id once the service has given one. */
  jobId: string | null;
  /** The finished video's object URL: what is downloaded and shared. */
  videoUrl: string | null;
  /** What the player loads; on the desktop road an app-origin URL, else the object URL. */
  playUrl: string | null;
  /** The format the finished video was made in. */
  resultFormat: VideoFormatId;
  playback: Playback;
  /** Bumped by a retry, so the player starts over with a fresh element. */
  playAttempt: number;
  error: StudioNote | null;
  installPromptEvent: InstallPromptEvent | null;
  isInstalled: boolean;
  engine: EngineState;
  /** Why the engine is offline, as the service or the desktop engine said; null when not known. */
  engineReason: string | null;
}

/** The studio as it opens: nothing chosen yet but the stored language and colour scheme. */
export function initialStudioState(currentLang: LanguageId, isDarkScheme: boolean): StudioState {
  return {
    currentLang,
    isDarkScheme,
    photoFile: null,
    cutout: NO_CUTOUT,
    previewUrl: null,
    sourceUrl: null,
    isCropOpen: false,
    selectedTheme: DEFAULT_THEME,
    personName: '',
    fontStyle: DEFAULT_FONT_STYLE,
    videoFormat: DEFAULT_VIDEO_FORMAT,
    isSoundMuted: false,
    isLoading: false,
    progress: 0,
    message: '',
    status: '',
    notice: '',
    jobId: null,
    videoUrl: null,
    playUrl: null,
    resultFormat: DEFAULT_VIDEO_FORMAT,
    playback: 'loading',
    playAttempt: 0,
    error: null,
    installPromptEvent: null,
    isInstalled: false,
    engine: 'checking',
    engineReason: null,
  };
}

/** The fields of the studio that a render job writes. */
export interface JobPatch {
  isLoading?: boolean;
  error?: StudioNote | null;
  progress?: number;
  status?: string;
  message?: string;
  notice?: string;
  jobId?: string | null;
  videoUrl?: string | null;
  playUrl?: string | null;
}

export type StudioAction =
  | { type: 'languageSelected'; lang: LanguageId }
  | { type: 'schemeToggled' }
  | { type: 'muteToggled' }
  | { type: 'installOffered'; event: InstallPromptEvent }
  | { type: 'installed' }
  | { type: 'photoAccepted'; file: File; urls: MediaUrls }
  | { type: 'photoRefused'; error: StudioNote }
  | { type: 'cropOpened' }
  | { type: 'cropClosed' }
  | { type: 'cropApplied'; file: File; previewUrl: string | null }
  | { type: 'cutoutUpdated'; file: File; cutout: CutoutState }
  | { type: 'nameTyped'; name: string }
  | { type: 'themeSelected'; theme: ThemeId }
  | { type: 'fontStyleSelected'; style: FontStyleId }
  | { type: 'formatSelected'; format: VideoFormatId }
  | { type: 'jobStarted'; message: string }
  | { type: 'jobUpdated'; patch: JobPatch }
  | { type: 'jobCancelled' }
  | { type: 'videoPlaying' }
  | { type: 'videoFailed' }
  | { type: 'videoRetried' }
  | { type: 'studioReset'; urls: MediaUrls }
  | { type: 'anotherLook'; urls: MediaUrls }
  | { type: 'engineChecked'; online: boolean; reason?: string | null; road?: 'web' | 'desktop' };

const IDLE_JOB = { isLoading: false, progress: 0, status: '', message: '', notice: '', jobId: null } as const;

/** Every change of the studio's state, as a pure function of the state and what happened. */
export function studioReducer(state: StudioState, action: StudioAction): StudioState {
  switch (action.type) {
    case 'languageSelected':
      return { ...state, currentLang: action.lang };
    case 'schemeToggled':
      return { ...state, isDarkScheme: !state.isDarkScheme };
    case 'muteToggled':
      return { ...state, isSoundMuted: !state.isSoundMuted };
    case 'installOffered':
      return { ...state, installPromptEvent: action.event };
    case 'installed':
      return { ...state, isInstalled: true, installPromptEvent: null };
    case 'photoAccepted':
      // A photo is taken only between jobs; a new one replaces any finished video.
      if (state.isLoading) return state;
      return {
        ...state,
        ...action.urls,
        playUrl: null,
        photoFile: action.file,
        cutout: NO_CUTOUT,
        error: null,
        playback: 'loading',
      };
    case 'photoRefused':
      return { ...state, error: action.error };
    case 'cropOpened':
      return state.sourceUrl && !state.isLoading ? { ...state, isCropOpen: true } : state;
    case 'cropClosed':
      return { ...state, isCropOpen: false };
    case 'cropApplied':
      return {
        ...state,
        photoFile: action.file,
        cutout: NO_CUTOUT,
        previewUrl: action.previewUrl,
        isCropOpen: false,
      };
    case 'cutoutUpdated':
      // Only news of the photo in the editor lands; a replaced photo's cut-out says nothing any more.
      return action.file === state.photoFile ? { ...state, cutout: action.cutout } : state;
    case 'nameTyped':
      return { ...state, personName: action.name };
    case 'themeSelected':
      return { ...state, selectedTheme: action.theme };
    case 'fontStyleSelected':
      return { ...state, fontStyle: action.style };
    case 'formatSelected':
      return state.isLoading ? state : { ...state, videoFormat: action.format };
    case 'jobStarted':
      if (!canStartJob(state)) return state;
      return {
        ...state,
        isLoading: true,
        error: null,
        progress: 5,
        status: 'QUEUED',
        message: action.message,
        jobId: null,
        resultFormat: state.videoFormat,
        playback: 'loading',
      };
    case 'jobUpdated': {
      // A job that was cancelled or has ended writes nothing more.
      if (!state.isLoading) return state;
      // The bar never goes back, whatever order the answers come in.
      const progress =
        action.patch.progress === undefined
          ? state.progress
          : Math.max(state.progress, action.patch.progress);
      // A notice lasts only as long as the answers that carry it.
      return { ...state, notice: '', ...action.patch, progress };
    }
    case 'jobCancelled':
      return state.isLoading ? { ...state, ...IDLE_JOB, error: null } : state;
    case 'videoPlaying':
      return state.videoUrl ? { ...state, playback: 'playing' } : state;
    case 'videoFailed':
      if (!state.videoUrl) return state;
      // WebKitGTK's media player takes only http, https and blob URLs; where the app-origin URL
      // cannot play, the object URL of the same bytes is tried before giving up.
      if (state.playUrl !== null && state.playUrl !== state.videoUrl)
        return { ...state, playUrl: state.videoUrl, playback: 'loading', playAttempt: state.playAttempt + 1 };
      return { ...state, playback: 'failed' };
    case 'videoRetried':
      return state.videoUrl ? { ...state, playback: 'loading', playAttempt: state.playAttempt + 1 } : state;
    case 'studioReset':
      return {
        ...state,
        ...action.urls,
        ...IDLE_JOB,
        playUrl: null,
        photoFile: null,
        cutout: NO_CUTOUT,
        personName: '',
        error: null,
        playback: 'loading',
        isCropOpen: false,
      };
    case 'anotherLook':
      // Back to the editor with the photo, its crop and every choice; only the video goes.
      if (state.isLoading || state.videoUrl === null) return state;
      return { ...state, ...action.urls, ...IDLE_JOB, playUrl: null, error: null, playback: 'loading' };
    case 'engineChecked': {
      const reason = action.online ? null : (action.reason ?? null);
      // The desktop's built-in engine says why it could not start; the banner passes that on, unless
      // something else is already being said there.
      const error =
        reason !== null && action.road === 'desktop' && state.error === null
          ? { key: 'engineStartFailed' as const, reason }
          : state.error;
      // An engine that answers again after a red light takes back what was said about not reaching it.
      const back = action.online && state.engine === 'offline';
      const cleared = back && error !== null && isConnectionNote(error) ? null : error;
      return { ...state, engine: action.online ? 'online' : 'offline', engineReason: reason, error: cleared };
    }
  }
}

export type StudioMode = 'progress' | 'result' | 'editor';

export function studioMode(state: Pick<StudioState, 'isLoading' | 'videoUrl'>): StudioMode {
  if (state.isLoading) return 'progress';
  return state.videoUrl ? 'result' : 'editor';
}

/**
 * Every way of starting a job checks this, so a finished video is never replaced by another, no job is
 * sent to an engine known to be away, and a photo the service has already refused is not sent to be
 * refused again.
 */
export function canStartJob(
  state: Pick<StudioState, 'photoFile' | 'isLoading' | 'videoUrl' | 'engine'> & { cutout?: CutoutState },
): boolean {
  return (
    state.photoFile !== null &&
    !state.isLoading &&
    state.videoUrl === null &&
    state.engine !== 'offline' &&
    state.cutout?.phase !== 'refused'
  );
}

/** The banners that say the engine could not be reached or started. */
function isConnectionNote(note: StudioNote): boolean {
  return 'key' in note && (note.key === 'serviceUnreachable' || note.key === 'engineStartFailed');
}

/** The banner's sentence in the given language. */
export function noteText(note: StudioNote, t: TextTable): string {
  if ('detail' in note) return note.detail;
  return t[note.key].replace('{reason}', () => note.reason ?? '');
}
