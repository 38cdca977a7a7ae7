import type {
  Ref,
  TargetedDragEvent,
  TargetedEvent,
  TargetedKeyboardEvent,
  TargetedMouseEvent,
} from 'preact';
import { useContext } from 'preact/hooks';
import { StudioLanguage } from '../i18n/textLanguage';
import type { TextTable } from '../i18n/translations';
import type { CutoutState } from '../studio/cutoutState';
import { Camera, Crop, Film, ShieldCheck, Sparkles, Zap } from '../icons';
import { NAME_MAX_CODE_POINTS } from '../job/jobContract';
import { applyNameRule, nameCasingLanguage, nameLength } from '../studio/nameRule';
import type { VideoFormatId } from '../studio/videoFormats';
import type { FontStyleId, ThemeId } from '../themes';
import { CatalogueText } from './CatalogueText';
import { CutoutAdvice, CutoutStage } from './CutoutPreview';
import { FormatPicker } from './FormatPicker';
import { PHOTO_ZONE_ID } from './photoZone';
import { RevealPreview } from './RevealPreview';
import { ThemePicker } from './ThemePicker';

export interface EditorProps {
  t: TextTable;
  previewUrl: string | null;
  /** The service's cut-out of the photo, shown on the live stage as soon as it is ready. */
  cutout: CutoutState;
  fileInput: Ref<HTMLInputElement>;
  onZoneClick: (event: Event) => void;
  onDrop: (event: TargetedDragEvent<HTMLDivElement>) => void;
  onPickerChange: (event: TargetedEvent<HTMLInputElement>) => void;
  onCropClick: () => void;
  personName: string;
  onNameInput: (event: TargetedEvent<HTMLInputElement>) => void;
  selectedTheme: ThemeId;
  onSelectTheme: (theme: ThemeId) => void;
  fontStyle: FontStyleId;
  onSelectFontStyle: (style: FontStyleId) => void;
  videoFormat: VideoFormatId;
  onSelectFormat: (format: VideoFormatId) => void;
  canGenerate: boolean;
  onGenerate: () => void;
}

const HIGHLIGHTS = [
  { Icon: Zap, color: 'text-poke-yellow', title: 'highlightAi', desc: 'highlightAiDesc' },
  { Icon: Film, color: 'text-cyan-400', title: 'highlight1080p', desc: 'highlight1080pDesc' },
  { Icon: ShieldCheck, color: 'text-emerald-400', title: 'highlightAudio', desc: 'highlightAudioDesc' },
] as const;

export function Editor(props: EditorProps) {
  const { t, previewUrl } = props;
  const lang = useContext(StudioLanguage);
  // The field shows its upper case by the name's own casing language (a Turkish name is Turkish in any
  // studio), through CSS, so the typed value and its undo history stay as they are.
  const nameLang = nameCasingLanguage(props.personName, lang);
  const zoneLook = previewUrl
    ? 'studio-monitor-bezel'
    : 'border-2 border-dashed border-slate-300 bg-slate-50 hover:border-poke-yellow dark:border-slate-700 dark:bg-slate-900/60';

  return (
    <div class="grid grid-cols-1 items-start gap-5 md:grid-cols-12 md:gap-7">
      <div class="flex flex-col gap-3.5 sm:gap-4 md:col-span-5">
        <div class="relative mx-auto w-full max-w-[340px]">
          <div
            id={PHOTO_ZONE_ID}
            role="button"
            tabIndex={0}
            data-testid="drop-zone"
            class={`group relative flex aspect-square cursor-pointer items-center justify-center overflow-hidden rounded-xl transition-colors ${zoneLook}`}
            onClick={(event: TargetedMouseEvent<HTMLDivElement>) => props.onZoneClick(event)}
            onKeyDown={(event: TargetedKeyboardEvent<HTMLDivElement>) => {
              if (event.target !== event.currentTarget) return;
              if (event.key === 'Enter' || event.key === ' ') {
                event.preventDefault();
                props.onZoneClick(event);
              }
            }}
            onDragOver={(event) => event.preventDefault()}
            onDrop={props.onDrop}
          >
            <input
              ref={props.fileInput}
              type="file"
              accept="image/png,image/jpeg,image/webp"
              class="hidden"
              tabIndex={-1}
              onChange={props.onPickerChange}
            />
            {previewUrl ? (
              <>
                <img src={previewUrl} alt={t.photoPreviewAlt} class="h-full w-full object-contain p-2" />
                <div class="absolute inset-0 flex flex-col items-center justify-center gap-1 bg-slate-950/70 opacity-0 transition-opacity group-hover:opacity-100">
                  <Camera size={16} class="text-poke-yellow" />
                  <span class="text-xs font-bold text-white">{t.changePhoto}</span>
                </div>
              </>
            ) : (
              <div class="flex flex-col items-center p-6 text-center">
                <div class="mb-3 rounded-2xl border border-poke-red/30 bg-poke-red/10 p-3.5 transition-colors group-hover:border-poke-yellow/50 group-hover:bg-poke-yellow/20">
                  <Camera size={32} class="text-poke-yellow" />
                </div>
                <p class="text-sm font-bold text-slate-900 dark:text-slate-100">{t.dropzoneTitle}</p>
                <p class="mt-1 text-xs text-slate-600 dark:text-slate-400">{t.dropzoneSub}</p>
              </div>
            )}
          </div>
          {previewUrl && (
            <button
              type="button"
              onClick={props.onCropClick}
              class="btn-tactile absolute top-3 right-3 z-10 flex items-center gap-1.5 rounded-lg border border-slate-700 bg-slate-900/95 px-2.5 py-1.5 text-xs font-bold text-slate-100 shadow-md hover:bg-poke-yellow hover:text-slate-950"
            >
              <Crop size={14} />
              <span>{t.cropAdjust}</span>
            </button>
          )}
        </div>
        <CutoutAdvice cutout={props.cutout} t={t} />
        <RevealPreview
          silhouette={<CutoutStage cutout={props.cutout} selectedTheme={props.selectedTheme} t={t} />}
          personName={applyNameRule(props.personName, lang)}
          selectedTheme={props.selectedTheme}
          fontStyle={props.fontStyle}
          onSelectFontStyle={props.onSelectFontStyle}
          t={t}
        />
      </div>

      <div class="flex flex-col gap-4 md:col-span-7">
        <div class="flex flex-col gap-1.5">
          <label for="name" class="flex items-center justify-between gap-2">
            <span class="text-[11px] font-bold tracking-wider text-slate-700 uppercase dark:text-slate-300">
              {t.nameLabel}
            </span>
            <span class="shrink-0 font-mono text-[10px] text-slate-600 dark:text-slate-400">
              {`${nameLength(props.personName, lang)}/${NAME_MAX_CODE_POINTS} ${t.nameCharCount}`}
            </span>
          </label>
          <input
            id="name"
            type="text"
            autocomplete="off"
            lang={nameLang === lang ? undefined : nameLang}
            value={props.personName}
            placeholder={t.namePlaceholder}
            onInput={props.onNameInput}
            class="w-full rounded-xl border border-slate-300 bg-white px-4 py-3 text-sm font-semibold tracking-wide text-slate-900 uppercase shadow-inner placeholder:text-slate-500 dark:border-slate-700/80 dark:bg-slate-900/80 dark:text-slate-100"
          />
        </div>

        <ThemePicker selectedTheme={props.selectedTheme} onSelectTheme={props.onSelectTheme} t={t} />

        <FormatPicker videoFormat={props.videoFormat} onSelectFormat={props.onSelectFormat} t={t} />

        <div class="grid grid-cols-3 gap-2.5 rounded-xl border border-slate-300 bg-slate-100 p-3 text-center dark:border-slate-800 dark:bg-slate-900/60">
          {HIGHLIGHTS.map(({ Icon, color, title, desc }) => (
            <div key={title} class="flex flex-col items-center">
              <Icon size={16} class={`mb-1 ${color}`} />
              <span class="text-[10px] font-bold text-slate-800 dark:text-slate-200">
                <CatalogueText t={t} k={title} />
              </span>
              <span class="text-[9px] text-slate-600 dark:text-slate-400">
                <CatalogueText t={t} k={desc} />
              </span>
            </div>
          ))}
        </div>

        <div class="mt-1 hidden flex-col gap-2 md:flex">
          <button
            type="button"
            disabled={!props.canGenerate}
            onClick={props.onGenerate}
            class={`btn-tactile flex w-full items-center justify-center gap-2.5 rounded-xl border px-6 py-3.5 text-sm font-black tracking-wider uppercase shadow-md ${
              props.canGenerate
                ? 'cursor-pointer border-red-500/50 bg-red-600 text-white hover:bg-red-700'
                : 'cursor-not-allowed border-slate-300 bg-slate-200 text-slate-500 dark:border-slate-700 dark:bg-slate-800'
            }`}
          >
            <Sparkles size={16} class="text-poke-yellow" />
            <span>{t.generateBtn}</span>
          </button>
          <p class="text-center font-mono text-[10px] text-slate-600 dark:text-slate-400">{t.shortcutTip}</p>
        </div>
      </div>
    </div>
  );
}
