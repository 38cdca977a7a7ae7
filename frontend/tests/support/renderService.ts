// Starts the real render service (build/morlix-render serve) on a free loopback port, serving a built
// studio, and stops it again.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defaultDistDir } from './studioTestServer';

export interface RenderService {
  readonly url: string;
  /** The paths of the requests the service has answered so far, in order. */
  answeredPaths(): string[];
  stop(): Promise<void>;
}

export function renderServiceBinary(): string {
  const fromEnv = process.env.MORLIX_RENDER;
  if (fromEnv) return resolve(fromEnv);
  return resolve(fileURLToPath(new URL('../../../build/morlix-render', import.meta.url)));
}

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      probe.close(() => done(port));
    });
  });
}

async function waitForHealth(url: string, child: ChildProcess, log: () => string): Promise<void> {
  const deadline = Date.now() + 60_000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`morlix-render exited with ${child.exitCode}:\n${log()}`);
    try {
      if ((await fetch(`${url}/healthz`)).ok) return;
    } catch {
      // Not listening yet.
    }
    await new Promise((next) => setTimeout(next, 100));
  }
  throw new Error(`morlix-render did not answer /healthz within a minute:\n${log()}`);
}

export async function startRenderService(): Promise<RenderService> {
  const binary = renderServiceBinary();
  if (!existsSync(binary))
    throw new Error(`No render service at ${binary}: build it first or set MORLIX_RENDER`);
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const workDir = mkdtempSync(join(tmpdir(), 'morlix-render-'));
  const child = spawn(
    binary,
    ['serve', '--listen', `127.0.0.1:${port}`, '--dist', defaultDistDir(), '--workers', '1', '--queue', '4'],
    { cwd: workDir, env: { ...process.env, TMPDIR: workDir }, stdio: ['ignore', 'ignore', 'pipe'] },
  );
  let stderr = '';
  let lines = '';
  const answered: string[] = [];
  child.stderr?.on('data', (chunk: Buffer) => {
    stderr = (stderr + chunk.toString()).slice(-8000);
    lines += chunk.toString();
    const complete = lines.split('\n');
    lines = complete.pop() ?? '';
    for (const line of complete) {
      if (!line.includes('"http_request"')) continue;
      try {
        answered.push((JSON.parse(line) as { path: string }).path);
      } catch {
        // Not one of the service's event lines.
      }
    }
  });
  const stop = async () => {
    if (child.exitCode === null) {
      const exited = new Promise((done) => child.once('exit', done));
      child.kill('SIGTERM');
      await Promise.race([exited, new Promise((done) => setTimeout(done, 10_000))]);
      if (child.exitCode === null) child.kill('SIGKILL');
    }
    rmSync(workDir, { recursive: true, force: true });
  };
  try {
    await waitForHealth(url, child, () => stderr);
  } catch (error) {
    await stop();
    throw error;
  }
  return { url, answeredPaths: () => [...answered], stop };
}
