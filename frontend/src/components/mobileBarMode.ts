export interface StudioFlags {
  readonly hasImage: boolean;
  readonly isLoading: boolean;
  readonly hasVideo: boolean;
  /** The engine light is red: nothing can be generated until it answers. */
  readonly engineDown?: boolean;
  /** The service has refused the photo: Generate waits for another one. */
  readonly generateBlocked?: boolean;
}

export type MobileBarMode =
  | { readonly kind: 'result' }
  | {
      readonly kind: 'editing';
      readonly showCamera: boolean;
      readonly generateEnabled: boolean;
      readonly generating: boolean;
    };

/** A held video decides alone; otherwise the photo and the running job shape the editing buttons. */
export function mobileBarMode({
  hasImage,
  isLoading,
  hasVideo,
  engineDown,
  generateBlocked,
}: StudioFlags): MobileBarMode {
  if (hasVideo) return { kind: 'result' };
  return {
    kind: 'editing',
    showCamera: !hasImage,
    generateEnabled: hasImage && !isLoading && !engineDown && generateBlocked !== true,
    generating: isLoading,
  };
}
