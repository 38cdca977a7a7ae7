import { describe, expect, it } from 'vitest';
import { PAUSED_MOTION_CLASS, pauseMotionWhenIdle } from './pauseWhenIdle';

type Step = 'blur' | 'focus' | 'hide' | 'show';

/** Runs the steps against the jsdom window and reports after each whether motion is paused. */
function pausedAfter(startsFocused: boolean, steps: Step[]): boolean[] {
  let visibility: DocumentVisibilityState = 'visible';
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
  const stop = pauseMotionWhenIdle({
    addEventListener: (type, listener) => window.addEventListener(type, listener),
    removeEventListener: (type, listener) => window.removeEventListener(type, listener),
    document: doc,
  });
  const paused = () => doc.documentElement.classList.contains(PAUSED_MOTION_CLASS);
  const seen = [paused()];
  for (const step of steps) {
    if (step === 'blur' || step === 'focus') window.dispatchEvent(new Event(step));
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
