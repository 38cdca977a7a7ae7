import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { readFile, stat } from 'node:fs/promises';
import { join, normalize, sep } from 'node:path';
import { contentTypeOf } from './contentTypes';

// A static server for a built dist folder, with switches that a test flips to
// simulate a lost network, a broken deployment or a new release.

export interface LoggedRequest {
  method: string;
  path: string;
  answered: number | 'dropped';
  /** The request's Cache-Control header: "no-cache" marks a download that bypassed the HTTP cache. */
  cacheControl: string | null;
}

export interface OfflineServer {
  readonly origin: string;
  readonly requests: LoggedRequest[];
  /** Serve another dist folder from now on (a new release). */
  serve(dist: string): void;
  /** While offline every connection is dropped without an answer. */
  setOffline(offline: boolean): void;
  /** Paths (with leading "/") that answer 404 although the file exists. */
  failWith404(paths: readonly string[]): void;
  clearLog(): void;
  close(): Promise<void>;
}

// The render service's stand-in: any /api/ request gets this JSON body, so a
// test can tell a network answer from a cached document.
export const API_MARKER = { source: 'test-server' };

async function fileFor(dist: string, urlPath: string): Promise<string | undefined> {
  let decoded: string;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return undefined;
  }
  const relative = normalize(decoded).replace(/^([/\\])+/, '');
  const candidate = join(dist, relative === '' ? 'index.html' : relative);
  if (candidate !== dist && !candidate.startsWith(dist + sep)) return undefined;
  try {
    return (await stat(candidate)).isFile() ? candidate : undefined;
  } catch {
    return undefined;
  }
}

export async function startOfflineServer(initialDist: string): Promise<OfflineServer> {
  let dist = normalize(initialDist).replace(/[/\\]+$/, '');
  let offline = false;
  let missing = new Set<string>();
  const requests: LoggedRequest[] = [];

  const handle = async (req: IncomingMessage, res: ServerResponse): Promise<void> => {
    const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
    const entry: LoggedRequest = {
      method: req.method ?? 'GET',
      path,
      answered: 'dropped',
      cacheControl: req.headers['cache-control'] ?? null,
    };
    requests.push(entry);
    if (offline) {
      req.socket.destroy();
      return;
    }
    const answer = (status: number, type: string, body: string | Buffer): void => {
      entry.answered = status;
      res.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-cache' });
      res.end(req.method === 'HEAD' ? undefined : body);
    };
    if (path.startsWith('/api/')) {
      answer(200, 'application/json', JSON.stringify({ ...API_MARKER, method: req.method, path }));
      return;
    }
    const file = missing.has(path) ? undefined : await fileFor(dist, path);
    if (file === undefined) {
      answer(404, 'text/plain', 'not found');
      return;
    }
    const type = contentTypeOf(file);
    answer(200, type, await readFile(file));
  };

  const server = createServer((req, res) => {
    handle(req, res).catch(() => {
      if (!res.headersSent) res.writeHead(500);
      res.end();
    });
  });
  server.keepAliveTimeout = 1000;
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;

  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    serve(next) {
      dist = normalize(next).replace(/[/\\]+$/, '');
    },
    setOffline(value) {
      offline = value;
      if (value) server.closeAllConnections();
    },
    failWith404(paths) {
      missing = new Set(paths);
    },
    clearLog() {
      requests.length = 0;
    },
    close() {
      server.closeAllConnections();
      return new Promise((resolve, reject) => server.close((err) => (err ? reject(err) : resolve())));
    },
  };
}
