// A local stand-in for the studio's deployment: serves a built dist folder and plays a scripted render
// service under /api/, so browser tests can drive the whole road without the real service.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import type { AddressInfo } from 'node:net';
import { join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { contentTypeOf } from './contentTypes';

export interface ScriptedAnswer {
  status: number;
  /** Sent as JSON unless it is a string, which is sent as it is. */
  body?: unknown;
  contentType?: string;
}

/** One field of an uploaded multipart form, in the order it was sent. */
export interface UploadedField {
  name: string;
  value?: string;
  file?: { name: string; type: string; bytes: Buffer };
}

export interface RecordedRequest {
  method: string;
  path: string;
}

export interface RenderScript {
  /** The answer to POST /api/jobs; defaults to 200 with a job id. */
  submit?: ScriptedAnswer;
  jobId?: string;
  /** Status answers in order; the last one repeats until more are pushed. */
  statuses?: ScriptedAnswer[];
  /** The answer to the download; defaults to the MP4 fixture. */
  download?: ScriptedAnswer;
  /** The answer to DELETE of the job; defaults to the job failed as cancelled. */
  cancel?: ScriptedAnswer;
}

export interface StudioTestServer {
  readonly url: string;
  setScript(script: RenderScript): void;
  /** Appends status answers to the running script (the last answer repeats until then). */
  pushStatus(...answers: ScriptedAnswer[]): void;
  /** The fields of the last multipart form posted to /api/jobs, or null when none came yet. */
  lastUpload(): UploadedField[] | null;
  /** Whether /healthz answers 200 (the default) or 503. */
  setHealthy(healthy: boolean): void;
  readonly requests: RecordedRequest[];
  close(): Promise<void>;
}

export function defaultDistDir(): string {
  const fromEnv = process.env.MORLIX_DIST;
  if (fromEnv) return resolve(fromEnv);
  return resolve(fileURLToPath(new URL('../../dist', import.meta.url)));
}

export function statusAnswer(
  status: string,
  progress?: number,
  extra: Record<string, unknown> = {},
): ScriptedAnswer {
  return { status: 200, body: { status, ...(progress === undefined ? {} : { progress }), ...extra } };
}

async function readBody(req: IncomingMessage): Promise<Buffer> {
  const chunks: Buffer[] = [];
  for await (const chunk of req) chunks.push(chunk as Buffer);
  return Buffer.concat(chunks);
}

async function parseMultipart(req: IncomingMessage, body: Buffer): Promise<UploadedField[]> {
  const request = new Request('http://test.invalid/', {
    method: 'POST',
    headers: { 'content-type': req.headers['content-type'] ?? '' },
    body: new Uint8Array(body),
  });
  const form = await request.formData();
  const fields: UploadedField[] = [];
  for (const [name, value] of form.entries()) {
    if (typeof value === 'string') fields.push({ name, value });
    else
      fields.push({
        name,
        file: { name: value.name, type: value.type, bytes: Buffer.from(await value.arrayBuffer()) },
      });
  }
  return fields;
}

function send(res: ServerResponse, answer: ScriptedAnswer): void {
  const isText = typeof answer.body === 'string' || Buffer.isBuffer(answer.body);
  const payload =
    answer.body === undefined ? '' : isText ? (answer.body as string | Buffer) : JSON.stringify(answer.body);
  res.writeHead(answer.status, {
    'content-type': answer.contentType ?? (isText ? 'text/plain; charset=utf-8' : 'application/json'),
    'cache-control': 'no-store',
  });
  res.end(payload);
}

export async function startStudioTestServer(
  options: { distDir?: string; mp4?: Buffer } = {},
): Promise<StudioTestServer> {
  const distDir = options.distDir ?? defaultDistDir();
  await stat(join(distDir, 'index.html')).catch(() => {
    throw new Error(`No built studio at ${distDir}: build it first or set MORLIX_DIST`);
  });
  let script: RenderScript = {};
  let statusQueue: ScriptedAnswer[] = [];
  let lastStatus: ScriptedAnswer | undefined;
  let upload: UploadedField[] | null = null;
  let healthy = true;
  const requests: RecordedRequest[] = [];

  async function serveStatic(path: string, res: ServerResponse): Promise<void> {
    const relative = normalize(decodeURIComponent(path)).replace(/^([/\\])+/, '');
    const file = resolve(distDir, relative);
    const inside = file === distDir || file.startsWith(distDir + sep);
    let target = join(distDir, 'index.html');
    if (inside && relative !== '') {
      const info = await stat(file).catch(() => null);
      if (info?.isFile()) target = file;
    }
    const bytes = await readFile(target);
    res.writeHead(200, { 'content-type': contentTypeOf(target) });
    res.end(bytes);
  }

  async function handleApi(req: IncomingMessage, path: string, res: ServerResponse): Promise<void> {
    const jobId = script.jobId ?? 'job-1';
    if (req.method === 'POST' && path === '/api/jobs') {
      const body = await readBody(req);
      upload = await parseMultipart(req, body);
      send(res, script.submit ?? { status: 200, body: { job_id: jobId } });
      return;
    }
    if (req.method === 'DELETE' && path === `/api/jobs/${jobId}`) {
      const cancelled = statusAnswer('FAILED', undefined, {
        error: 'The job was cancelled.',
        code: 'cancelled',
      });
      lastStatus = cancelled;
      statusQueue = [];
      send(res, script.cancel ?? cancelled);
      return;
    }
    if (req.method === 'GET' && path === `/api/jobs/${jobId}`) {
      lastStatus = statusQueue.shift() ?? lastStatus;
      send(res, lastStatus ?? statusAnswer('QUEUED', 5));
      return;
    }
    if (req.method === 'GET' && path === `/api/jobs/${jobId}/download`) {
      if (script.download) send(res, script.download);
      else if (options.mp4) send(res, { status: 200, body: options.mp4, contentType: 'video/mp4' });
      else send(res, { status: 404, body: { detail: 'no video fixture' } });
      return;
    }
    send(res, { status: 404, body: { detail: 'Not Found' } });
  }

  const server: Server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
    requests.push({ method: req.method ?? 'GET', path });
    if (path === '/healthz') {
      send(res, healthy ? { status: 200, body: 'ok\n' } : { status: 503, body: 'down\n' });
      return;
    }
    const work = path.startsWith('/api/') ? handleApi(req, path, res) : serveStatic(path, res);
    work.catch((error: unknown) => {
      if (!res.headersSent) res.writeHead(500, { 'content-type': 'text/plain' });
      res.end(String(error));
    });
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;

  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    setScript(next) {
      script = next;
      statusQueue = [...(next.statuses ?? [])];
      lastStatus = undefined;
      upload = null;
    },
    pushStatus(...answers) {
      statusQueue.push(...answers);
    },
    lastUpload: () => upload,
    setHealthy(next) {
      healthy = next;
    },
    close: () =>
      new Promise<void>((done, fail) => {
        server.closeAllConnections();
        server.close((error) => (error ? fail(error) : done()));
      }),
  };
}
