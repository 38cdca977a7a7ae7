// The setup every view test of a clickable control shares: the click sound is recorded instead of
// played, and the rendered DOM and spies are cleaned up after each test.
import { afterEach, beforeEach, vi } from 'vitest';
import { cleanup } from '@testing-library/preact';
import { SoundEngine } from '../audio/SoundEngine';

/**
 * Registers the hooks and returns the list of what happened, emptied before each test: 'click' for
 * every click sound, in order with whatever the test's own callbacks push.
 */
export function recordClicks(): string[] {
  const calls: string[] = [];
  beforeEach(() => {
    calls.length = 0;
    vi.spyOn(SoundEngine, 'playClickSound').mockImplementation(() => void calls.push('click'));
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });
  return calls;
}
