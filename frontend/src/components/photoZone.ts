/** The id of the photo in the editor, where the keyboard focus goes back after the crop dialog. */
export const PHOTO_ZONE_ID = 'photo-zone';
