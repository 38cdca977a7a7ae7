import { useCallback, useRef, useState } from 'preact/hooks';
import { ObjectUrlLedger } from '../media/objectUrlLedger';
import { browserStorage, initialDarkScheme, initialLanguage } from '../settings/storedSettings';
import { initialStudioState, studioReducer, type StudioAction, type StudioState } from './studioState';

export interface StudioStore {
  state: StudioState;
  /** Event listeners and the running job read the newest state through this, never a stale render's. */
  stateRef: { readonly current: StudioState };
  dispatch: (action: StudioAction) => void;
  /** The one keeper of the studio's object URLs, made on first use. */
  ledger: () => ObjectUrlLedger;
}

function initialState(): StudioState {
  const storage = browserStorage();
  return initialStudioState(
    initialLanguage(storage, typeof navigator === 'undefined' ? undefined : navigator.language),
    initialDarkScheme(storage),
  );
}

/** The studio's state, changed only through its reducer, and the object URLs that go with it. */
export function useStudioStore(): StudioStore {
  const [state, setState] = useState<StudioState>(initialState);
  const stateRef = useRef(state);
  const ledgerRef = useRef<ObjectUrlLedger | null>(null);

  const dispatch = useCallback((action: StudioAction) => {
    stateRef.current = studioReducer(stateRef.current, action);
    setState(stateRef.current);
  }, []);

  const ledger = useCallback((): ObjectUrlLedger => {
    ledgerRef.current ??= new ObjectUrlLedger(URL);
    return ledgerRef.current;
  }, []);

  return { state, stateRef, dispatch, ledger };
}
