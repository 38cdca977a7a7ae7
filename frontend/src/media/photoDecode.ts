/** What the page offers for decoding a picture; either may be missing (test pages, older web views). */
export interface PictureDecoders {
  createImageBitmap?: (image: Blob) => Promise<{ close(): void }>;
  /** Decodes through an image element; rejects when the bytes are no picture. */
  decodeWithImage?: (image: Blob) => Promise<void>;
}

function decodeWithImageElement(image: Blob): Promise<void> {
  const url = URL.createObjectURL(image);
  const element = new Image();
  element.src = url;
  return element.decode().finally(() => URL.revokeObjectURL(url));
}

/** The decoders of the page the studio runs in. */
export function pageDecoders(): PictureDecoders {
  const decoders: PictureDecoders = {};
  if (typeof globalThis.createImageBitmap === 'function')
    decoders.createImageBitmap = (image) => globalThis.createImageBitmap(image);
  if (typeof Image === 'function' && typeof Image.prototype.decode === 'function')
    decoders.decodeWithImage = decodeWithImageElement;
  return decoders;
}

/**
 * Whether the page can draw the picture at all: a file with a picture's first bytes but broken data is
 * caught here, before it is shown or sent. A page that cannot decode in the background takes the picture
 * on trust, as the service checks it again.
 */
export async function decodesAsPicture(image: Blob, decoders: PictureDecoders): Promise<boolean> {
  try {
    if (decoders.createImageBitmap) {
      (await decoders.createImageBitmap(image)).close();
      return true;
    }
    if (decoders.decodeWithImage) await decoders.decodeWithImage(image);
    return true;
  } catch {
    return false;
  }
}
