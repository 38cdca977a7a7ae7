// One browser, one scripted render service and the media fixtures for a whole test file, started
// before its first test and stopped after its last, so each file states only what it drives.
import { afterAll, beforeAll, beforeEach } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { launchChromium } from './chromium';
import { makeMp4Fixture, makePngFixture, makeSilhouetteFixture } from './mediaFixtures';
import { openStudio, type StudioPageOptions } from './studioPage';
import { startStudioTestServer, type StudioTestServer } from './studioTestServer';

export interface ScriptedStudio {
  /** The studio's server with its scripted render service. */
  readonly server: StudioTestServer;
  readonly browser: Browser;
  /** A small portrait photo to drop. */
  readonly photo: Buffer;
  /** The video the scripted service hands out. */
  readonly video: Buffer;
  /** The silhouette the scripted service hands out for any photo it holds. */
  readonly silhouette: Buffer;
  /** Opens the studio in a fresh browser context; the caller closes the context. */
  open(options?: StudioPageOptions): Promise<{ context: BrowserContext; page: Page }>;
  /** Opens the studio, runs `body` on its page and closes the context whatever happens. */
  withPage(options: StudioPageOptions, body: (page: Page) => Promise<void>): Promise<void>;
}

/**
 * Registers the file's setup and teardown hooks. Each test starts from a healthy service with an
 * empty script and no recorded requests.
 */
export function useScriptedStudio(): ScriptedStudio {
  let started:
    | { server: StudioTestServer; browser: Browser; photo: Buffer; video: Buffer; silhouette: Buffer }
    | undefined;
  const ready = () => {
    if (!started) throw new Error('the scripted studio is used before its beforeAll hook ran');
    return started;
  };

  beforeAll(async () => {
    const photo = makePngFixture('#c08040', '120x160');
    const video = makeMp4Fixture();
    const silhouette = makeSilhouetteFixture();
    const server = await startStudioTestServer({ mp4: video, silhouette });
    try {
      started = { server, browser: await launchChromium(), photo, video, silhouette };
    } catch (error) {
      await server.close();
      throw error;
    }
  });

  afterAll(async () => {
    await started?.browser.close();
    await started?.server.close();
    started = undefined;
  });

  beforeEach(() => {
    const { server } = ready();
    server.requests.length = 0;
    server.setHealthy(true);
    server.setScript({});
  });

  const studio: ScriptedStudio = {
    get server() {
      return ready().server;
    },
    get browser() {
      return ready().browser;
    },
    get photo() {
      return ready().photo;
    },
    get video() {
      return ready().video;
    },
    get silhouette() {
      return ready().silhouette;
    },
    open: (options = {}) => openStudio(ready().browser, ready().server.url, options),
    async withPage(options, body) {
      const { context, page } = await studio.open(options);
      try {
        await body(page);
      } finally {
        await context.close();
      }
    },
  };
  return studio;
}
