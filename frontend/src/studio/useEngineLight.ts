import { useCallback, useEffect } from 'preact/hooks';
import { ENGINE_RECHECK_MS, checkEngine } from '../job/engineHealth';
import { currentRoad } from '../job/failureNotes';
import type { EngineState, StudioAction } from './studioState';

/**
 * Keeps the engine light true: asked at mount, whenever the window comes back to the front or online,
 * and over and over while it is red. Returns the check, for a failed request to ask at once.
 */
export function useEngineLight(engine: EngineState, dispatch: (action: StudioAction) => void) {
  const refreshEngine = useCallback(async () => {
    const road = currentRoad();
    const check = await checkEngine(road, (input, init) => window.fetch(input, init));
    dispatch({ type: 'engineChecked', online: check.online, reason: check.reason, road });
  }, [dispatch]);

  useEffect(() => {
    const onFocus = () => void refreshEngine();
    window.addEventListener('focus', onFocus);
    window.addEventListener('online', onFocus);
    void refreshEngine();
    return () => {
      window.removeEventListener('focus', onFocus);
      window.removeEventListener('online', onFocus);
    };
  }, [refreshEngine]);

  // A red light asks again on its own, so it turns green once the engine is back.
  useEffect(() => {
    if (engine !== 'offline') return;
    const timer = window.setInterval(() => void refreshEngine(), ENGINE_RECHECK_MS);
    return () => window.clearInterval(timer);
  }, [engine, refreshEngine]);

  return refreshEngine;
}
