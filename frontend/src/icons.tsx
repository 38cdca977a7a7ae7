// The studio's pictograms: 28 outline icons (24 × 24 grid, 2-unit round stroke in the
// current text colour), always hidden from assistive technology. Named imports keep every
// other icon of the package out of the bundle.
import type { FunctionComponent } from 'preact';
import type { LucideIcon, LucideProps } from 'lucide-preact';
import {
  Camera as CameraGlyph,
  Check as CheckGlyph,
  CircleCheck as CircleCheckGlyph,
  CircleExclamationPoint as CircleExclamationPointGlyph,
  CircleQuestionMark as CircleQuestionMarkGlyph,
  Crop as CropGlyph,
  Download as DownloadGlyph,
  Film as FilmGlyph,
  Flame as FlameGlyph,
  Moon as MoonGlyph,
  Move as MoveGlyph,
  Radio as RadioGlyph,
  RefreshCw as RefreshCwGlyph,
  RotateCcw as RotateCcwGlyph,
  Share2 as Share2Glyph,
  ShieldCheck as ShieldCheckGlyph,
  ShieldExclamationPoint as ShieldExclamationPointGlyph,
  Smartphone as SmartphoneGlyph,
  Sparkles as SparklesGlyph,
  Sun as SunGlyph,
  Tv as TvGlyph,
  Type as TypeGlyph,
  Volume2 as Volume2Glyph,
  VolumeX as VolumeXGlyph,
  X as XGlyph,
  Zap as ZapGlyph,
  ZoomIn as ZoomInGlyph,
  ZoomOut as ZoomOutGlyph,
} from 'lucide-preact';

export type IconProps = LucideProps;
export type IconComponent = FunctionComponent<IconProps>;

function outline(Glyph: LucideIcon, name: string): IconComponent {
  // The package drops aria-hidden as soon as any aria-* prop is given; pinning it keeps
  // every pictogram decorative whatever the caller adds.
  const Icon: IconComponent = (props) => <Glyph aria-hidden="true" {...props} />;
  Icon.displayName = name;
  return Icon;
}

export const Camera = /* @__PURE__ */ outline(CameraGlyph, 'Camera');
export const Check = /* @__PURE__ */ outline(CheckGlyph, 'Check');
export const CircleCheck = /* @__PURE__ */ outline(CircleCheckGlyph, 'CircleCheck');
export const CircleExclamationPoint = /* @__PURE__ */ outline(
  CircleExclamationPointGlyph,
  'CircleExclamationPoint',
);
export const CircleQuestionMark = /* @__PURE__ */ outline(CircleQuestionMarkGlyph, 'CircleQuestionMark');
export const Crop = /* @__PURE__ */ outline(CropGlyph, 'Crop');
export const Download = /* @__PURE__ */ outline(DownloadGlyph, 'Download');
export const Film = /* @__PURE__ */ outline(FilmGlyph, 'Film');
export const Flame = /* @__PURE__ */ outline(FlameGlyph, 'Flame');
export const Moon = /* @__PURE__ */ outline(MoonGlyph, 'Moon');
export const Move = /* @__PURE__ */ outline(MoveGlyph, 'Move');
export const Radio = /* @__PURE__ */ outline(RadioGlyph, 'Radio');
export const RefreshCw = /* @__PURE__ */ outline(RefreshCwGlyph, 'RefreshCw');
export const RotateCcw = /* @__PURE__ */ outline(RotateCcwGlyph, 'RotateCcw');
export const Share2 = /* @__PURE__ */ outline(Share2Glyph, 'Share2');
export const ShieldCheck = /* @__PURE__ */ outline(ShieldCheckGlyph, 'ShieldCheck');
export const ShieldExclamationPoint = /* @__PURE__ */ outline(
  ShieldExclamationPointGlyph,
  'ShieldExclamationPoint',
);
export const Smartphone = /* @__PURE__ */ outline(SmartphoneGlyph, 'Smartphone');
export const Sparkles = /* @__PURE__ */ outline(SparklesGlyph, 'Sparkles');
export const Sun = /* @__PURE__ */ outline(SunGlyph, 'Sun');
export const Tv = /* @__PURE__ */ outline(TvGlyph, 'Tv');
export const Type = /* @__PURE__ */ outline(TypeGlyph, 'Type');
export const Volume2 = /* @__PURE__ */ outline(Volume2Glyph, 'Volume2');
export const VolumeX = /* @__PURE__ */ outline(VolumeXGlyph, 'VolumeX');
export const X = /* @__PURE__ */ outline(XGlyph, 'X');
export const Zap = /* @__PURE__ */ outline(ZapGlyph, 'Zap');
export const ZoomIn = /* @__PURE__ */ outline(ZoomInGlyph, 'ZoomIn');
export const ZoomOut = /* @__PURE__ */ outline(ZoomOutGlyph, 'ZoomOut');

// Lookup by the icon set's own names, for places that pick a pictogram from data.
export const outlineIcons = {
  camera: Camera,
  check: Check,
  'circle-check': CircleCheck,
  'circle-exclamation-point': CircleExclamationPoint,
  'circle-question-mark': CircleQuestionMark,
  crop: Crop,
  download: Download,
  film: Film,
  flame: Flame,
  moon: Moon,
  move: Move,
  radio: Radio,
  'refresh-cw': RefreshCw,
  'rotate-ccw': RotateCcw,
  'share-2': Share2,
  'shield-check': ShieldCheck,
  'shield-exclamation-point': ShieldExclamationPoint,
  smartphone: Smartphone,
  sparkles: Sparkles,
  sun: Sun,
  tv: Tv,
  type: Type,
  'volume-2': Volume2,
  'volume-x': VolumeX,
  x: X,
  zap: Zap,
  'zoom-in': ZoomIn,
  'zoom-out': ZoomOut,
} as const satisfies Record<string, IconComponent>;

export type OutlineIconName = keyof typeof outlineIcons;
