import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { TargetedDragEvent, TargetedEvent } from 'preact';
import { SoundEngine } from './audio/SoundEngine';
import { CatalogueText } from './components/CatalogueText';
import { CropDialog } from './components/CropDialog';
import { tellDesktopNoticeTexts, type DesktopWindow } from './desktop/noticeTexts';
import { LiveAnnouncer, studioAnnouncement } from './components/LiveAnnouncer';
import { Editor } from './components/Editor';
import { MobileActionBar } from './components/MobileActionBar';
import { NavigationBar } from './components/NavigationBar';
import { PHOTO_ZONE_ID } from './components/photoZone';
import { ProgressPanel } from './components/ProgressPanel';
import { ResultPanel } from './components/ResultPanel';
import { ErrorBanner, StudioHeader } from './components/StudioHeader';
import { StudioLanguage } from './i18n/textLanguage';
import { translations, type LanguageId } from './i18n/translations';
import { ENGINE_RECHECK_MS, checkEngine } from './job/engineHealth';
import { currentRoad } from './job/failureNotes';
import { ObjectUrlLedger } from './media/objectUrlLedger';
import {
  announcedName,
  downloadVideoFile,
  readBlob,
  shareTextFor,
  shareVideoFile,
  videoFileName,
} from './result/videoSharing';
import {
  COLOR_SCHEME_KEY,
  LANGUAGE_KEY,
  browserStorage,
  initialDarkScheme,
  initialLanguage,
  writeSetting,
} from './settings/storedSettings';
import { applyNameRule } from './studio/nameRule';
import {
  canStartJob,
  initialStudioState,
  noteText,
  studioMode,
  studioReducer,
  type InstallPromptEvent,
  type StudioAction,
  type StudioState,
} from './studio/studioState';
import { usePhotoIntake } from './studio/usePhotoIntake';
import { useRenderJob } from './studio/useRenderJob';
import type { VideoFormatId } from './studio/videoFormats';
import type { FontStyleId, ThemeId } from './themes';

function initialState(): StudioState {
  const storage = browserStorage();
  return initialStudioState(
    initialLanguage(storage, typeof navigator === 'undefined' ? undefined : navigator.language),
    initialDarkScheme(storage),
  );
}

/** The studio's one screen; it owns all state and hands values and callbacks to stateless children. */
export function StudioApp() {
  const [state, setState] = useState<StudioState>(initialState);
  // Event listeners and the running job read the newest state through this, never a stale render's.
  const stateRef = useRef(state);
  const ledgerRef = useRef<ObjectUrlLedger | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  // Set when the result's button that had the focus goes away with the result.
  const focusPhotoZone = useRef(false);

  const dispatch = useCallback((action: StudioAction) => {
    stateRef.current = studioReducer(stateRef.current, action);
    setState(stateRef.current);
  }, []);

  const ledger = useCallback((): ObjectUrlLedger => {
    ledgerRef.current ??= new ObjectUrlLedger(URL);
    return ledgerRef.current;
  }, []);

  const t = translations[state.currentLang];

  // Inside the desktop studio, the window's own download notice speaks the studio's language; each
  // telling also puts away a notice still shown, which spoke of an earlier download in earlier words.
  useEffect(() => {
    tellDesktopNoticeTexts(window as Window & DesktopWindow, t);
  }, [t]);

  useLayoutEffect(() => {
    document.documentElement.classList.toggle('dark', state.isDarkScheme);
    writeSetting(browserStorage(), COLOR_SCHEME_KEY, state.isDarkScheme ? 'dark' : 'light');
  }, [state.isDarkScheme]);

  const refreshEngine = useCallback(async () => {
    const road = currentRoad();
    const check = await checkEngine(road, (input, init) => window.fetch(input, init));
    dispatch({ type: 'engineChecked', online: check.online, reason: check.reason, road });
  }, [dispatch]);

  const selectLanguage = useCallback(
    (lang: LanguageId) => {
      dispatch({ type: 'languageSelected', lang });
      writeSetting(browserStorage(), LANGUAGE_KEY, lang);
    },
    [dispatch],
  );

  const toggleColorScheme = useCallback(() => {
    SoundEngine.playClickSound();
    dispatch({ type: 'schemeToggled' });
  }, [dispatch]);

  const toggleMute = useCallback(() => {
    dispatch({ type: 'muteToggled' });
    const muted = stateRef.current.isSoundMuted;
    SoundEngine.isMuted = muted;
    if (!muted) SoundEngine.playClickSound();
  }, [dispatch]);

  const requestInstall = useCallback(async () => {
    SoundEngine.playClickSound();
    const offer = stateRef.current.installPromptEvent;
    if (!offer) return;
    try {
      await offer.prompt();
      const choice = await offer.userChoice;
      if (choice.outcome === 'accepted') dispatch({ type: 'installed' });
    } catch {
      // A prompt the web view refuses leaves the button in place for another try.
    }
  }, [dispatch]);

  const { acceptPhoto, applyCrop, renewCutout, dropPhoto } = usePhotoIntake(dispatch, stateRef, ledger);

  const handlePickerChange = useCallback(
    (event: TargetedEvent<HTMLInputElement>) => {
      const input = event.currentTarget;
      const file = input.files?.[0];
      // Cleared, so picking the same file again still counts as a change.
      input.value = '';
      if (file) void acceptPhoto(file);
    },
    [acceptPhoto],
  );

  const handleDrop = useCallback(
    (event: TargetedDragEvent<HTMLDivElement>) => {
      event.preventDefault();
      const file = event.dataTransfer?.files?.[0];
      if (file) void acceptPhoto(file);
    },
    [acceptPhoto],
  );

  const openPicker = useCallback(() => fileInput.current?.click(), []);

  const handleZoneClick = useCallback(
    (event: Event) => {
      // The hidden input sits inside the zone, so its own (programmatic) click bubbles here too.
      if (event.target === fileInput.current) return;
      SoundEngine.playClickSound();
      openPicker();
    },
    [openPicker],
  );

  const openCrop = useCallback(() => {
    SoundEngine.playClickSound();
    dispatch({ type: 'cropOpened' });
  }, [dispatch]);

  const cancelCrop = useCallback(() => dispatch({ type: 'cropClosed' }), [dispatch]);

  // The field keeps what was typed, so its undo history survives; it shows it upper-cased, and the
  // job, the preview and the file name take the upper-cased form.
  const handleNameInput = useCallback(
    (event: TargetedEvent<HTMLInputElement>) =>
      dispatch({ type: 'nameTyped', name: event.currentTarget.value }),
    [dispatch],
  );

  const { start: startRenderJob, cancel: cancelRenderJob } = useRenderJob(
    dispatch,
    stateRef,
    ledger,
    refreshEngine,
  );

  const generateFromButton = useCallback(() => {
    SoundEngine.playClickSound();
    startRenderJob();
  }, [startRenderJob]);

  const resetStudio = useCallback(() => {
    dropPhoto();
    dispatch({ type: 'studioReset', urls: ledger().reset() });
  }, [dispatch, dropPhoto, ledger]);

  const tryAnotherLook = useCallback(() => {
    focusPhotoZone.current = true;
    dispatch({ type: 'anotherLook', urls: ledger().dropVideo() });
  }, [dispatch, ledger]);

  const downloadVideo = useCallback(() => {
    const { videoUrl, personName, currentLang } = stateRef.current;
    if (!videoUrl) return;
    downloadVideoFile(
      videoUrl,
      videoFileName(
        announcedName(applyNameRule(personName, currentLang), translations[currentLang].morlix),
        currentLang,
      ),
    );
  }, []);

  const shareVideo = useCallback(async () => {
    const { videoUrl, personName, currentLang } = stateRef.current;
    if (!videoUrl) return;
    const texts = translations[currentLang];
    const name = announcedName(applyNameRule(personName, currentLang), texts.morlix);
    await shareVideoFile(
      {
        videoUrl,
        fileName: videoFileName(name, currentLang),
        title: texts.shareTitle,
        text: shareTextFor(texts.shareText, name),
      },
      typeof navigator === 'undefined' ? undefined : navigator,
      readBlob,
      downloadVideo,
    );
  }, [downloadVideo]);

  useEffect(() => {
    const onInstallPrompt = (event: Event) => {
      event.preventDefault();
      dispatch({ type: 'installOffered', event: event as InstallPromptEvent });
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if ((event.metaKey || event.ctrlKey) && event.key === 'Enter' && canStartJob(stateRef.current)) {
        startRenderJob();
      }
    };
    const onFocus = () => void refreshEngine();
    window.addEventListener('beforeinstallprompt', onInstallPrompt);
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('focus', onFocus);
    window.addEventListener('online', onFocus);
    if (typeof window.matchMedia === 'function' && window.matchMedia('(display-mode: standalone)').matches) {
      dispatch({ type: 'installed' });
    }
    void refreshEngine();
    return () => {
      window.removeEventListener('beforeinstallprompt', onInstallPrompt);
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('focus', onFocus);
      window.removeEventListener('online', onFocus);
    };
  }, [dispatch, refreshEngine, startRenderJob]);

  // A red light asks again on its own, so it turns green once the engine is back.
  useEffect(() => {
    if (state.engine !== 'offline') return;
    const timer = window.setInterval(() => void refreshEngine(), ENGINE_RECHECK_MS);
    return () => window.clearInterval(timer);
  }, [state.engine, refreshEngine]);

  const onSelectTheme = useCallback(
    (theme: ThemeId) => dispatch({ type: 'themeSelected', theme }),
    [dispatch],
  );
  const onSelectFontStyle = useCallback(
    (style: FontStyleId) => dispatch({ type: 'fontStyleSelected', style }),
    [dispatch],
  );
  const onSelectFormat = useCallback(
    (format: VideoFormatId) => dispatch({ type: 'formatSelected', format }),
    [dispatch],
  );
  const onVideoPlaying = useCallback(() => dispatch({ type: 'videoPlaying' }), [dispatch]);
  const onVideoFailed = useCallback(() => dispatch({ type: 'videoFailed' }), [dispatch]);
  const onVideoRetry = useCallback(() => dispatch({ type: 'videoRetried' }), [dispatch]);

  const mode = studioMode(state);
  // Whenever the editor shows, a photo the service forgot (found out by a job) is handed over again.
  useEffect(() => {
    if (mode === 'editor' && state.cutout.phase === 'expired') renewCutout();
  }, [mode, renewCutout, state.cutout.phase]);
  // Back in the editor for another look, the keyboard starts again from the photo.
  useEffect(() => {
    if (mode !== 'editor' || !focusPhotoZone.current) return;
    focusPhotoZone.current = false;
    document.getElementById(PHOTO_ZONE_ID)?.focus();
  }, [mode]);
  const renderCard = () => {
    if (mode === 'progress') {
      return (
        <div class="mx-auto w-full max-w-md py-6">
          <ProgressPanel
            progress={state.progress}
            message={state.message}
            status={state.status}
            notice={state.notice}
            onCancel={cancelRenderJob}
            t={t}
          />
        </div>
      );
    }
    if (mode === 'result' && state.videoUrl) {
      return (
        <ResultPanel
          key={state.playAttempt}
          playUrl={state.playUrl ?? state.videoUrl}
          format={state.resultFormat}
          playback={state.playback}
          onPlaying={onVideoPlaying}
          onPlayFailed={onVideoFailed}
          onRetry={onVideoRetry}
          onReset={resetStudio}
          onAnotherLook={tryAnotherLook}
          onDownload={downloadVideo}
          onShare={() => void shareVideo()}
          t={t}
        />
      );
    }
    return (
      <Editor
        t={t}
        previewUrl={state.previewUrl}
        cutout={state.cutout}
        fileInput={fileInput}
        onZoneClick={handleZoneClick}
        onDrop={handleDrop}
        onPickerChange={handlePickerChange}
        onCropClick={openCrop}
        personName={state.personName}
        onNameInput={handleNameInput}
        selectedTheme={state.selectedTheme}
        onSelectTheme={onSelectTheme}
        fontStyle={state.fontStyle}
        onSelectFontStyle={onSelectFontStyle}
        videoFormat={state.videoFormat}
        onSelectFormat={onSelectFormat}
        canGenerate={canStartJob(state)}
        onGenerate={generateFromButton}
      />
    );
  };

  const page = (
    <div
      lang={state.currentLang}
      class="flex min-h-screen flex-col items-center p-3 pb-[calc(var(--mobile-bar-height,5rem)+1rem)] font-sans selection:bg-poke-yellow selection:text-slate-950 sm:p-5 sm:pb-[calc(var(--mobile-bar-height,5rem)+1rem)] md:p-6"
    >
      {state.isCropOpen && state.sourceUrl && (
        <CropDialog imageUrl={state.sourceUrl} onCropComplete={applyCrop} onCancel={cancelCrop} t={t} />
      )}
      <NavigationBar
        t={t}
        engine={state.engine}
        currentLang={state.currentLang}
        onSelectLang={selectLanguage}
        isDarkScheme={state.isDarkScheme}
        onToggleColorScheme={toggleColorScheme}
        isSoundMuted={state.isSoundMuted}
        onToggleMute={toggleMute}
        showInstall={state.installPromptEvent !== null && !state.isInstalled}
        onInstall={() => void requestInstall()}
      />
      <div class="my-1 flex w-full max-w-5xl flex-1 flex-col sm:my-3">
        <StudioHeader t={t} />
        {state.error && <ErrorBanner text={noteText(state.error, t)} />}
        <main class="studio-deck-card relative rounded-2xl p-4 transition-colors sm:p-6 md:p-7">
          {/* The red edge follows the card's rounded corners itself, so the card clips nothing and the
              phone's result video can reach past its padding. */}
          <div class="absolute inset-x-0 top-0 h-4 rounded-t-[15px] bg-[linear-gradient(var(--color-poke-red)_4px,transparent_4px)]" />
          {renderCard()}
        </main>
      </div>
      <LiveAnnouncer text={studioAnnouncement(mode, state, t)} />
      <MobileActionBar
        hasImage={state.photoFile !== null}
        isLoading={state.isLoading}
        hasVideo={state.videoUrl !== null}
        engineDown={state.engine === 'offline'}
        generateBlocked={state.cutout.phase === 'refused'}
        onCameraClick={openPicker}
        onSubmit={startRenderJob}
        onDownload={downloadVideo}
        onShare={() => void shareVideo()}
        onReset={resetStudio}
        onAnotherLook={tryAnotherLook}
        t={t}
      />
      <footer class="mx-auto mt-6 hidden w-full max-w-5xl text-center text-[11px] font-medium text-slate-600 dark:text-slate-400 sm:block">
        <CatalogueText t={t} k="footerText" />
      </footer>
    </div>
  );
  // Texts a table borrowed from another language mark themselves against the active one.
  return <StudioLanguage.Provider value={state.currentLang}>{page}</StudioLanguage.Provider>;
}
