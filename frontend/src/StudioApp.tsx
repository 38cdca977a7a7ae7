import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { TargetedDragEvent, TargetedEvent } from 'preact';
import { SoundEngine } from './audio/SoundEngine';
import { CropDialog } from './components/CropDialog';
import { LiveAnnouncer, studioAnnouncement } from './components/LiveAnnouncer';
import { Editor } from './components/Editor';
import { MobileActionBar } from './components/MobileActionBar';
import { NavigationBar } from './components/NavigationBar';
import { ProgressPanel } from './components/ProgressPanel';
import { ResultPanel } from './components/ResultPanel';
import { ErrorBanner, StudioHeader } from './components/StudioHeader';
import { translations, type LanguageId } from './i18n/translations';
import { runRenderJob, sleep } from './job/renderJobClient';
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
import { canStartJob, studioMode, type InstallPromptEvent, type StudioState } from './studio/studioState';
import { DEFAULT_FONT_STYLE, DEFAULT_THEME, type FontStyleId, type ThemeId } from './themes';

function initialState(): StudioState {
  const storage = browserStorage();
  return {
    currentLang: initialLanguage(storage, typeof navigator === 'undefined' ? undefined : navigator.language),
    isDarkScheme: initialDarkScheme(storage),
    photoFile: null,
    previewUrl: null,
    sourceUrl: null,
    isCropOpen: false,
    selectedTheme: DEFAULT_THEME,
    personName: '',
    fontStyle: DEFAULT_FONT_STYLE,
    isSoundMuted: false,
    isLoading: false,
    progress: 0,
    message: '',
    status: '',
    videoUrl: null,
    errorText: null,
    installPromptEvent: null,
    isInstalled: false,
  };
}

/** The studio's one screen; it owns all state and hands values and callbacks to stateless children. */
export function StudioApp() {
  const [state, setState] = useState<StudioState>(initialState);
  // Event listeners and the running job read the newest state through this, never a stale render's.
  const stateRef = useRef(state);
  const ledgerRef = useRef<ObjectUrlLedger | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  const update = useCallback((patch: Partial<StudioState>) => {
    stateRef.current = { ...stateRef.current, ...patch };
    setState(stateRef.current);
  }, []);

  const ledger = useCallback((): ObjectUrlLedger => {
    ledgerRef.current ??= new ObjectUrlLedger(URL);
    return ledgerRef.current;
  }, []);

  const t = translations[state.currentLang];

  useLayoutEffect(() => {
    document.documentElement.classList.toggle('dark', state.isDarkScheme);
    writeSetting(browserStorage(), COLOR_SCHEME_KEY, state.isDarkScheme ? 'dark' : 'light');
  }, [state.isDarkScheme]);

  const selectLanguage = useCallback(
    (lang: LanguageId) => {
      update({ currentLang: lang });
      writeSetting(browserStorage(), LANGUAGE_KEY, lang);
    },
    [update],
  );

  const toggleColorScheme = useCallback(() => {
    SoundEngine.playClickSound();
    update({ isDarkScheme: !stateRef.current.isDarkScheme });
  }, [update]);

  const toggleMute = useCallback(() => {
    const muted = !stateRef.current.isSoundMuted;
    update({ isSoundMuted: muted });
    SoundEngine.isMuted = muted;
    if (!muted) SoundEngine.playClickSound();
  }, [update]);

  const requestInstall = useCallback(async () => {
    SoundEngine.playClickSound();
    const offer = stateRef.current.installPromptEvent;
    if (!offer) return;
    try {
      await offer.prompt();
      const choice = await offer.userChoice;
      if (choice.outcome === 'accepted') update({ isInstalled: true, installPromptEvent: null });
    } catch {
      // A prompt the web view refuses leaves the button in place for another try.
    }
  }, [update]);

  const acceptPhoto = useCallback(
    (file: File) => {
      const urls = ledger().acceptPhoto(file);
      update({ ...urls, photoFile: file, errorText: null });
      SoundEngine.playClickSound();
    },
    [ledger, update],
  );

  const handlePickerChange = useCallback(
    (event: TargetedEvent<HTMLInputElement>) => {
      const file = event.currentTarget.files?.[0];
      if (file) acceptPhoto(file);
    },
    [acceptPhoto],
  );

  const handleDrop = useCallback(
    (event: TargetedDragEvent<HTMLDivElement>) => {
      event.preventDefault();
      const file = event.dataTransfer?.files?.[0];
      if (!file) return;
      if (file.type.startsWith('image/')) acceptPhoto(file);
      else update({ errorText: translations[stateRef.current.currentLang].invalidFileError });
    },
    [acceptPhoto, update],
  );

  const handleZoneClick = useCallback((event: Event) => {
    // The hidden input sits inside the zone, so its own (programmatic) click bubbles here too.
    if (event.target === fileInput.current) return;
    SoundEngine.playClickSound();
    if (!stateRef.current.previewUrl) fileInput.current?.click();
  }, []);

  const openCrop = useCallback(() => {
    SoundEngine.playClickSound();
    update({ isCropOpen: true });
  }, [update]);

  const applyCrop = useCallback(
    (image: Blob) => {
      const file = new File([image], 'cropped_subject.png', { type: 'image/png' });
      const urls = ledger().applyCrop(file);
      update({ photoFile: file, previewUrl: urls.previewUrl, isCropOpen: false });
      SoundEngine.playClickSound();
    },
    [ledger, update],
  );

  const cancelCrop = useCallback(() => update({ isCropOpen: false }), [update]);

  const handleNameInput = useCallback(
    (event: TargetedEvent<HTMLInputElement>) => {
      const input = event.currentTarget;
      const upper = applyNameRule(input.value, stateRef.current.currentLang);
      if (upper !== input.value) {
        // Keep the caret where the user is typing when the casing changes nothing but case.
        const { selectionStart, selectionEnd } = input;
        const sameLength = upper.length === input.value.length;
        input.value = upper;
        if (sameLength && selectionStart !== null && selectionEnd !== null) {
          input.setSelectionRange(selectionStart, selectionEnd);
        }
      }
      update({ personName: upper });
    },
    [update],
  );

  const startRenderJob = useCallback(() => {
    const current = stateRef.current;
    if (!current.photoFile || current.isLoading) return;
    void runRenderJob(
      {
        file: current.photoFile,
        personName: current.personName,
        theme: current.selectedTheme,
        fontStyle: current.fontStyle,
      },
      translations[current.currentLang],
      {
        fetch: (input, init) => window.fetch(input, init),
        wait: sleep,
        createVideoUrl: (video) => ledger().setVideo(video).videoUrl ?? '',
      },
      update,
    );
  }, [ledger, update]);

  const generateFromButton = useCallback(() => {
    SoundEngine.playClickSound();
    if (canStartJob(stateRef.current)) startRenderJob();
  }, [startRenderJob]);

  const resetStudio = useCallback(() => {
    const urls = ledger().reset();
    update({ ...urls, photoFile: null, personName: '', errorText: null, progress: 0, status: '' });
  }, [ledger, update]);

  const downloadVideo = useCallback(() => {
    const { videoUrl, personName, currentLang } = stateRef.current;
    if (!videoUrl) return;
    downloadVideoFile(videoUrl, videoFileName(announcedName(personName, translations[currentLang].morlix)));
  }, []);

  const shareVideo = useCallback(async () => {
    const { videoUrl, personName, currentLang } = stateRef.current;
    if (!videoUrl) return;
    const texts = translations[currentLang];
    const name = announcedName(personName, texts.morlix);
    await shareVideoFile(
      {
        videoUrl,
        fileName: videoFileName(name),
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
      update({ installPromptEvent: event as InstallPromptEvent });
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if ((event.metaKey || event.ctrlKey) && event.key === 'Enter' && canStartJob(stateRef.current)) {
        startRenderJob();
      }
    };
    window.addEventListener('beforeinstallprompt', onInstallPrompt);
    window.addEventListener('keydown', onKeyDown);
    if (typeof window.matchMedia === 'function' && window.matchMedia('(display-mode: standalone)').matches) {
      update({ isInstalled: true });
    }
    return () => {
      window.removeEventListener('beforeinstallprompt', onInstallPrompt);
      window.removeEventListener('keydown', onKeyDown);
    };
  }, [startRenderJob, update]);

  const onSelectTheme = useCallback((theme: ThemeId) => update({ selectedTheme: theme }), [update]);
  const onSelectFontStyle = useCallback((style: FontStyleId) => update({ fontStyle: style }), [update]);
  const openPicker = useCallback(() => fileInput.current?.click(), []);

  const mode = studioMode(state);
  const renderCard = () => {
    if (mode === 'progress') {
      return (
        <div class="mx-auto w-full max-w-md py-6">
          <ProgressPanel progress={state.progress} message={state.message} status={state.status} t={t} />
        </div>
      );
    }
    if (mode === 'result' && state.videoUrl) {
      return (
        <ResultPanel
          videoUrl={state.videoUrl}
          onReset={resetStudio}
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
        canGenerate={state.photoFile !== null}
        onGenerate={generateFromButton}
      />
    );
  };

  return (
    <div
      lang={state.currentLang}
      class="flex min-h-screen flex-col items-center p-3 pb-[calc(var(--mobile-bar-height,5rem)+1rem)] font-sans selection:bg-poke-yellow selection:text-slate-950 sm:p-5 sm:pb-[calc(var(--mobile-bar-height,5rem)+1rem)] md:p-6"
    >
      {state.isCropOpen && state.sourceUrl && (
        <CropDialog imageUrl={state.sourceUrl} onCropComplete={applyCrop} onCancel={cancelCrop} t={t} />
      )}
      <NavigationBar
        t={t}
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
        {state.errorText && <ErrorBanner text={state.errorText} />}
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
        onCameraClick={openPicker}
        onSubmit={startRenderJob}
        onDownload={downloadVideo}
        onShare={() => void shareVideo()}
        onReset={resetStudio}
        t={t}
      />
      <footer class="mx-auto mt-6 hidden w-full max-w-5xl text-center text-[11px] font-medium text-slate-600 dark:text-slate-400 sm:block">
        {t.footerText}
      </footer>
    </div>
  );
}
