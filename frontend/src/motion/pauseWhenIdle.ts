/** The class the document root carries while the studio's window is out of the user's sight or focus. */
export const PAUSED_MOTION_CLASS = 'motion-paused';

/** After this long without the user's hand on the studio, looping motion rests until the next input. */
export const REST_AFTER_MS = 10_000;

/** What counts as the user's hand on the studio. */
export const INPUT_EVENTS = ['pointerdown', 'pointermove', 'keydown', 'wheel', 'touchstart'] as const;
type InputEvent = (typeof INPUT_EVENTS)[number];

/** The parts of the window this watcher reads; a test can hand in its own. */
export interface WatchedWindow {
  addEventListener(
    type: 'focus' | 'blur' | InputEvent,
    listener: () => void,
    options?: AddEventListenerOptions,
  ): void;
  removeEventListener(
    type: 'focus' | 'blur' | InputEvent,
    listener: () => void,
    options?: EventListenerOptions,
  ): void;
  setTimeout(handler: () => void, ms: number): number;
  clearTimeout(id: number): void;
  readonly document: {
    readonly documentElement: { readonly classList: DOMTokenList };
    readonly visibilityState: DocumentVisibilityState;
    hasFocus(): boolean;
    addEventListener(type: 'visibilitychange', listener: () => void): void;
    removeEventListener(type: 'visibilitychange', listener: () => void): void;
  };
}

export interface MotionWatchOptions {
  /** While this holds (a render in progress), motion keeps going without input: it shows the work goes on. */
  isBusy?: () => boolean;
  restAfterMs?: number;
}

/** A render in progress: its progress bar has not reached the end. */
export function renderInProgress(doc: Pick<Document, 'querySelector'>): boolean {
  const bar = doc.querySelector('[role=progressbar][aria-valuenow]');
  return bar !== null && Number(bar.getAttribute('aria-valuenow')) < 100;
}

/**
 * Looping animations keep the page repainting for ever, which costs a share of a core under software
 * painting. They pause while the window is hidden or another window has the focus, and rest once the user
 * has left the studio alone for a while (unless it is busy), until the next input. The root is marked and
 * the style sheet pauses them. Returns the function that stops watching.
 */
export function pauseMotionWhenIdle(win: WatchedWindow, options: MotionWatchOptions = {}): () => void {
  const doc = win.document;
  const restAfterMs = options.restAfterMs ?? REST_AFTER_MS;
  const isBusy = options.isBusy ?? (() => false);
  let focused = doc.hasFocus();
  let resting = false;
  let lastInput = Date.now();
  let timer: number | null = null;

  const update = () => {
    const idle = doc.visibilityState === 'hidden' || !focused || resting;
    doc.documentElement.classList.toggle(PAUSED_MOTION_CLASS, idle);
  };
  const arm = (ms: number) => {
    if (timer !== null) win.clearTimeout(timer);
    timer = win.setTimeout(onTimer, ms);
  };
  // One timer, moved on lazily: input only notes its time, so pointer moves stay cheap.
  function onTimer() {
    timer = null;
    const quietFor = Date.now() - lastInput;
    if (quietFor < restAfterMs) arm(restAfterMs - quietFor);
    else if (isBusy()) arm(restAfterMs);
    else {
      resting = true;
      update();
    }
  }
  const onInput = () => {
    lastInput = Date.now();
    if (resting) {
      resting = false;
      update();
    }
    if (timer === null) arm(restAfterMs);
  };
  const onFocus = () => {
    focused = true;
    onInput();
    update();
  };
  const onBlur = () => {
    focused = false;
    update();
  };
  // Shown again (restored from a minimised window): the user has come back.
  const onVisibility = () => {
    if (doc.visibilityState !== 'hidden') onInput();
    update();
  };
  const passive: AddEventListenerOptions = { passive: true };
  win.addEventListener('focus', onFocus);
  win.addEventListener('blur', onBlur);
  for (const type of INPUT_EVENTS) win.addEventListener(type, onInput, passive);
  doc.addEventListener('visibilitychange', onVisibility);
  arm(restAfterMs);
  update();
  return () => {
    if (timer !== null) win.clearTimeout(timer);
    timer = null;
    win.removeEventListener('focus', onFocus);
    win.removeEventListener('blur', onBlur);
    // Matched by type and listener alone: `passive` is not part of a listener's identity.
    for (const type of INPUT_EVENTS) win.removeEventListener(type, onInput);
    doc.removeEventListener('visibilitychange', onVisibility);
  };
}
