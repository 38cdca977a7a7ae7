// A local stand-in for the studio's deployment: serves a built dist folder and plays a scripted render
// service under /api/, so browser tests can drive the whole road without the real service.
import { createHash } from 'node:crypto';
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

/** How the scripted service makes cut-outs. */
export interface PhotoScript {
  /** The answer to POST /api/photos; defaults to 202 with an id made from the photo's bytes. */
  submit?: ScriptedAnswer;
  /** Status answers to GET /api/photos/{id} in order (the last repeats); defaults to READY, verdict ok. */
  statuses?: ScriptedAnswer[];
  /** The silhouette's PNG; defaults to the server's fixture. */
  silhouette?: Buffer;
}

export interface RenderScript {
  /**
   * The photo endpoint. Without it the service is one from before cut-outs: /api/photos answers 404
   * with code not_found.
   */
  photos?: PhotoScript;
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
  /** Every form posted to /api/jobs, in order. */
  jobUploads(): UploadedField[][];
  /** The bytes of every photo posted to /api/photos, in order. */
  photoUploads(): Buffer[];
  /** Forgets every photo, as the service does when their time runs out: their ids answer photo_expired. */
  forgetPhotos(): void;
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

/** The id the service gives a photo: the same bytes always get the same one. */
export function photoIdOf(bytes: Buffer): string {
  return createHash('sha256').update(bytes).digest('hex');
}

const PHOTO_EXPIRED = { detail: 'This photo is no longer held; send it again.', code: 'photo_expired' };

export async function startStudioTestServer(
  options: { distDir?: string; mp4?: Buffer; silhouette?: Buffer } = {},
): Promise<StudioTestServer> {
  const distDir = options.distDir ?? defaultDistDir();
  await stat(join(distDir, 'index.html')).catch(() => {
    throw new Error(`No built studio at ${distDir}: build it first or set MORLIX_DIST`);
  });
  let script: RenderScript = {};
  let statusQueue: ScriptedAnswer[] = [];
  let lastStatus: ScriptedAnswer | undefined;
  let upload: UploadedField[] | null = null;
  const uploads: UploadedField[][] = [];
  const photoBytes: Buffer[] = [];
  const heldPhotos = new Set<string>();
  let photoStatusQueue: ScriptedAnswer[] = [];
  let lastPhotoStatus: ScriptedAnswer | undefined;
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

  async function handlePhotos(
    req: IncomingMessage,
    path: string,
    res: ServerResponse,
    photos: PhotoScript,
  ): Promise<void> {
    if (req.method === 'POST' && path === '/api/photos') {
      const fields = await parseMultipart(req, await readBody(req));
      const bytes = fields.find((field) => field.name === 'file')?.file?.bytes;
      if (!bytes) {
        send(res, { status: 422, body: { detail: 'file is missing', code: 'photo_unreadable' } });
        return;
      }
      photoBytes.push(bytes);
      const photoId = photoIdOf(bytes);
      if (photos.submit) {
        send(res, photos.submit);
        return;
      }
      heldPhotos.add(photoId);
      send(res, { status: 202, body: { photo_id: photoId, status: 'PENDING' } });
      return;
    }
    const match = /^\/api\/photos\/([^/]+)(\/silhouette)?$/.exec(path);
    if (req.method !== 'GET' || !match) {
      send(res, { status: 404, body: { detail: 'Not Found', code: 'not_found' } });
      return;
    }
    const photoId = decodeURIComponent(match[1]);
    if (!heldPhotos.has(photoId)) {
      send(res, { status: 404, body: PHOTO_EXPIRED });
      return;
    }
    if (match[2]) {
      const png = photos.silhouette ?? options.silhouette;
      if (png) send(res, { status: 200, body: png, contentType: 'image/png' });
      else send(res, { status: 404, body: { detail: 'no silhouette fixture', code: 'not_found' } });
      return;
    }
    lastPhotoStatus = photoStatusQueue.shift() ?? lastPhotoStatus;
    const answer = lastPhotoStatus ?? { status: 200, body: { status: 'READY', verdict: 'ok' } };
    const body =
      answer.body !== null && typeof answer.body === 'object'
        ? { photo_id: photoId, verdict: null, ...(answer.body as Record<string, unknown>) }
        : answer.body;
    send(res, { ...answer, body });
  }

  async function handleApi(req: IncomingMessage, path: string, res: ServerResponse): Promise<void> {
    const jobId = script.jobId ?? 'job-1';
    if (path === '/api/photos' || path.startsWith('/api/photos/')) {
      if (script.photos) await handlePhotos(req, path, res, script.photos);
      else send(res, { status: 404, body: { detail: 'Not Found', code: 'not_found' } });
      return;
    }
    if (req.method === 'POST' && path === '/api/jobs') {
      const body = await readBody(req);
      upload = await parseMultipart(req, body);
      uploads.push(upload);
      const named = upload.find((field) => field.name === 'photo_id')?.value;
      if (named !== undefined && !heldPhotos.has(named)) {
        send(res, { status: 404, body: PHOTO_EXPIRED });
        return;
      }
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
      uploads.length = 0;
      photoBytes.length = 0;
      heldPhotos.clear();
      photoStatusQueue = [...(next.photos?.statuses ?? [])];
      lastPhotoStatus = undefined;
    },
    pushStatus(...answers) {
      statusQueue.push(...answers);
    },
    lastUpload: () => upload,
    jobUploads: () => uploads,
    photoUploads: () => photoBytes,
    forgetPhotos() {
      heldPhotos.clear();
    },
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
