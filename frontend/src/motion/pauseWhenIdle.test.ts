import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PAUSED_MOTION_CLASS, REST_AFTER_MS, pauseMotionWhenIdle, renderInProgress } from './pauseWhenIdle';

/** `wait`: the rest delay passes; `almost`: all of it but a millisecond; `move`/`key`: the user's hand. */
type Step = 'blur' | 'focus' | 'hide' | 'show' | 'wait' | 'almost' | 'move' | 'key' | 'busy' | 'done';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

/** Runs the steps against the jsdom window and reports after each whether motion is paused. */
function pausedAfter(startsFocused: boolean, steps: Step[]): boolean[] {
  let visibility: DocumentVisibilityState = 'visible';
  let busy = false;
  const docEvents = new EventTarget();
  const doc = {
    documentElement: document.createElement('html'),
    get visibilityState() {
      return visibility;
    },
    hasFocus: () => startsFocused,
    addEventListener: (type: string, listener: () => void) => docEvents.addEventListener(type, listener),
    removeEventListener: (type: string, listener: () => void) =>
      docEvents.removeEventListener(type, listener),
    dispatchEvent: (event: Event) => docEvents.dispatchEvent(event),
  };
  const stop = pauseMotionWhenIdle(
    {
      addEventListener: (type, listener) => window.addEventListener(type, listener),
      removeEventListener: (type, listener) => window.removeEventListener(type, listener),
      setTimeout: (handler, ms) => window.setTimeout(handler, ms),
      clearTimeout: (id) => window.clearTimeout(id),
      document: doc,
    },
    { isBusy: () => busy },
  );
  const paused = () => doc.documentElement.classList.contains(PAUSED_MOTION_CLASS);
  const seen = [paused()];
  for (const step of steps) {
    if (step === 'blur' || step === 'focus') window.dispatchEvent(new Event(step));
    else if (step === 'wait') vi.advanceTimersByTime(REST_AFTER_MS);
    else if (step === 'almost') vi.advanceTimersByTime(REST_AFTER_MS - 1);
    else if (step === 'move') window.dispatchEvent(new Event('pointermove'));
    else if (step === 'key') window.dispatchEvent(new Event('keydown'));
    else if (step === 'busy' || step === 'done') busy = step === 'busy';
    else {
      visibility = step === 'hide' ? 'hidden' : 'visible';
      doc.dispatchEvent(new Event('visibilitychange'));
    }
    seen.push(paused());
  }
  stop();
  // Once stopped, nothing changes the root any more.
  const settled = paused();
  window.dispatchEvent(new Event(settled ? 'focus' : 'blur'));
  vi.advanceTimersByTime(2 * REST_AFTER_MS);
  expect(paused()).toBe(settled);
  return seen;
}

describe('looping motion pauses while the window is out of sight or focus', () => {
  it.each([
    { startsFocused: true, steps: [], paused: [false] },
    { startsFocused: false, steps: ['focus'], paused: [true, false] },
    { startsFocused: true, steps: ['blur', 'focus'], paused: [false, true, false] },
    { startsFocused: true, steps: ['hide', 'show'], paused: [false, true, false] },
    // Shown again but still without the focus: stays paused until the focus returns.
    {
      startsFocused: true,
      steps: ['blur', 'hide', 'show', 'focus'],
      paused: [false, true, true, true, false],
    },
    { startsFocused: true, steps: ['hide', 'focus', 'show'], paused: [false, true, true, false] },
  ] as { startsFocused: boolean; steps: Step[]; paused: boolean[] }[])(
    'focused at start $startsFocused, then $steps',
    ({ startsFocused, steps, paused }) => {
      expect(pausedAfter(startsFocused, steps)).toEqual(paused);
    },
  );
});

describe('looping motion rests while the user leaves the studio alone', () => {
  it.each([
    { steps: ['wait'], paused: [false, true] },
    { steps: ['almost'], paused: [false, false] },
    // Each input starts the quiet time again.
    {
      steps: ['almost', 'move', 'almost', 'key', 'almost'],
      paused: [false, false, false, false, false, false],
    },
    { steps: ['almost', 'move', 'wait'], paused: [false, false, false, true] },
    // The next input wakes it at once.
    { steps: ['wait', 'move'], paused: [false, true, false] },
    { steps: ['wait', 'key', 'wait'], paused: [false, true, false, true] },
    // Coming back to the window counts as coming back to the studio.
    { steps: ['hide', 'wait', 'show'], paused: [false, true, true, false] },
    { steps: ['blur', 'wait', 'focus'], paused: [false, true, true, false] },
    // A render in progress keeps its motion; once it ends, the studio rests.
    { steps: ['busy', 'wait', 'wait'], paused: [false, false, false, false] },
    { steps: ['busy', 'wait', 'done', 'wait'], paused: [false, false, false, false, true] },
  ] as { steps: Step[]; paused: boolean[] }[])('then $steps', ({ steps, paused }) => {
    expect(pausedAfter(true, steps)).toEqual(paused);
  });
});

describe('a render is in progress', () => {
  it.each([
    ['no progress bar', '<main></main>', false],
    ['a bar under way', '<div role="progressbar" aria-valuenow="42"></div>', true],
    ['a bar at its start', '<div role="progressbar" aria-valuenow="0"></div>', true],
    ['a full bar', '<div role="progressbar" aria-valuenow="100"></div>', false],
  ])('%s: %s', (_, html, expected) => {
    const host = document.createElement('div');
    host.innerHTML = html;
    expect(renderInProgress(host)).toBe(expected);
  });
});
