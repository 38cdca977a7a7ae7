import { useCallback } from 'preact/hooks';
import type { TargetedEvent } from 'preact';
import { CatalogueText } from './components/CatalogueText';
import { CropDialog } from './components/CropDialog';
import { LiveAnnouncer, studioAnnouncement } from './components/LiveAnnouncer';
import { Editor } from './components/Editor';
import { MobileActionBar } from './components/MobileActionBar';
import { NavigationBar } from './components/NavigationBar';
import { PHOTO_ZONE_ID } from './components/photoZone';
import { ProgressPanel } from './components/ProgressPanel';
import { ResultPanel } from './components/ResultPanel';
import { ErrorBanner, StudioHeader } from './components/StudioHeader';
import { StudioLanguage } from './i18n/textLanguage';
import { translations } from './i18n/translations';
import { fitName } from './studio/nameRule';
import { canStartJob, noteText, studioMode } from './studio/studioState';
import { useEngineLight } from './studio/useEngineLight';
import { useInstallOffer } from './studio/useInstallOffer';
import { usePhotoIntake } from './studio/usePhotoIntake';
import { useRenderJob } from './studio/useRenderJob';
import { useResultActions } from './studio/useResultActions';
import { useStudioSettings } from './studio/useStudioSettings';
import { useStudioStore } from './studio/useStudioStore';
import type { VideoFormatId } from './studio/videoFormats';
import type { FontStyleId, ThemeId } from './themes';

const focusPhotoZone = () => document.getElementById(PHOTO_ZONE_ID)?.focus();

/**
 * The studio's one screen; it owns all state and hands values and callbacks to stateless children. Its
 * hooks each keep one concern of that state: settings, the engine light, the install offer, the photo,
 * the render job and the finished video.
 */
export function StudioApp() {
  const store = useStudioStore();
  const { state, dispatch } = store;
  const t = translations[state.currentLang];

  const { selectLanguage, toggleColorScheme, toggleMute } = useStudioSettings(store);
  const refreshEngine = useEngineLight(state.engine, dispatch);
  const requestInstall = useInstallOffer(store);
  const photo = usePhotoIntake(store);
  const job = useRenderJob(store, refreshEngine);
  const result = useResultActions(store, photo.dropPhoto, focusPhotoZone);

  // The field keeps what was typed, so its undo history survives; it shows it upper-cased, and the
  // job, the preview and the file name take the upper-cased form. Only an edit past the limit is
  // rewritten.
  const handleNameInput = useCallback(
    (event: TargetedEvent<HTMLInputElement>) => {
      const input = event.currentTarget;
      const caret = input.selectionStart ?? input.value.length;
      const fitted = fitName(input.value, caret, store.stateRef.current.currentLang);
      if (fitted.value !== input.value) {
        input.value = fitted.value;
        input.setSelectionRange(fitted.caret, fitted.caret);
      }
      dispatch({ type: 'nameTyped', name: fitted.value });
    },
    [dispatch, store.stateRef],
  );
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
  const renderCard = () => {
    if (mode === 'progress') {
      return (
        <div class="mx-auto w-full max-w-md py-6">
          <ProgressPanel
            progress={state.progress}
            message={state.message}
            status={state.status}
            notice={state.notice}
            onCancel={job.cancel}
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
          onReset={result.resetStudio}
          onAnotherLook={result.tryAnotherLook}
          onDownload={result.downloadVideo}
          onShare={() => void result.shareVideo()}
          t={t}
        />
      );
    }
    return (
      <Editor
        t={t}
        previewUrl={state.previewUrl}
        cutout={state.cutout}
        fileInput={photo.fileInput}
        onZoneClick={photo.handleZoneClick}
        onDrop={photo.handleDrop}
        onPickerChange={photo.handlePickerChange}
        onCropClick={photo.openCrop}
        personName={state.personName}
        onNameInput={handleNameInput}
        selectedTheme={state.selectedTheme}
        onSelectTheme={onSelectTheme}
        fontStyle={state.fontStyle}
        onSelectFontStyle={onSelectFontStyle}
        videoFormat={state.videoFormat}
        onSelectFormat={onSelectFormat}
        canGenerate={canStartJob(state)}
        onGenerate={job.generateFromButton}
      />
    );
  };

  const page = (
    <div
      lang={state.currentLang}
      class="flex min-h-screen flex-col items-center p-3 pb-[calc(var(--mobile-bar-height,5rem)+1rem)] font-sans selection:bg-poke-yellow selection:text-slate-950 sm:p-5 sm:pb-[calc(var(--mobile-bar-height,5rem)+1rem)] md:p-6"
    >
      {state.isCropOpen && state.sourceUrl && (
        <CropDialog
          imageUrl={state.sourceUrl}
          onCropComplete={photo.applyCrop}
          onCancel={photo.cancelCrop}
          t={t}
        />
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
        onCameraClick={photo.openPicker}
        onSubmit={job.start}
        onDownload={result.downloadVideo}
        onShare={() => void result.shareVideo()}
        onReset={result.resetStudio}
        onAnotherLook={result.tryAnotherLook}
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
