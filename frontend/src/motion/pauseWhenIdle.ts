/** The class the document root carries while the studio's window is out of the user's sight or focus. */
export const PAUSED_MOTION_CLASS = 'motion-paused';

/** The parts of the window this watcher reads; a test can hand in its own. */
export interface WatchedWindow {
  addEventListener(type: 'focus' | 'blur', listener: () => void): void;
  removeEventListener(type: 'focus' | 'blur', listener: () => void): void;
  readonly document: {
    readonly documentElement: { readonly classList: DOMTokenList };
    readonly visibilityState: DocumentVisibilityState;
    hasFocus(): boolean;
    addEventListener(type: 'visibilitychange', listener: () => void): void;
    removeEventListener(type: 'visibilitychange', listener: () => void): void;
  };
}

/**
 * Looping animations keep the page repainting for ever; nobody sees them while the window is hidden or
 * another window has the focus, so the root is marked and the style sheet pauses them. Returns the
 * function that stops watching.
 */
export function pauseMotionWhenIdle(win: WatchedWindow): () => void {
  const doc = win.document;
  let focused = doc.hasFocus();
  const update = () => {
    const idle = doc.visibilityState === 'hidden' || !focused;
    doc.documentElement.classList.toggle(PAUSED_MOTION_CLASS, idle);
  };
  const onFocus = () => {
    focused = true;
    update();
  };
  const onBlur = () => {
    focused = false;
    update();
  };
  win.addEventListener('focus', onFocus);
  win.addEventListener('blur', onBlur);
  doc.addEventListener('visibilitychange', update);
  update();
  return () => {
    win.removeEventListener('focus', onFocus);
    win.removeEventListener('blur', onBlur);
    doc.removeEventListener('visibilitychange', update);
  };
}
