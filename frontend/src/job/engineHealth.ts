import { detailText } from './renderJobClient';
import { ENGINE_UNAVAILABLE, type Road } from './failureNotes';

export interface EngineCheck {
  online: boolean;
  /** What the engine said about itself (code `engine_unavailable`) when it is not ready; else null. */
  reason: string | null;
}

/** How often a red light asks again: the service may come back without the window hearing of it. */
export const ENGINE_RECHECK_MS = 4000;

/** The web road asks the render service's /healthz; the desktop window's engine answers /api/health itself. */
export function healthPath(road: Road): string {
  return road === 'desktop' ? '/api/health' : '/healthz';
}

export async function checkEngine(
  road: Road,
  fetcher: (input: string, init?: RequestInit) => Promise<Response>,
): Promise<EngineCheck> {
  try {
    const answer = await fetcher(healthPath(road), { cache: 'no-store' });
    if (answer.ok) {
      // Read to the end, so the connection is handed back instead of held by an unread body.
      await answer.text().catch(() => '');
      return { online: true, reason: null };
    }
    let reason: string | null = null;
    try {
      const body: unknown = await answer.json();
      // Only the engine speaking of itself says why; any other failure's words are not the studio's.
      if ((body as { code?: unknown } | null)?.code === ENGINE_UNAVAILABLE) reason = detailText(body) ?? '';
    } catch {
      // Not JSON: a proxy's own page says nothing about the engine.
    }
    return { online: false, reason };
  } catch {
    return { online: false, reason: null };
  }
}
