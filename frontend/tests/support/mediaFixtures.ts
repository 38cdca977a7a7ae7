// Small media files made with Debian's ffmpeg when the tests run, so no binary fixture is committed.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

function ffmpeg(args: string[], output: string): Buffer {
  const dir = mkdtempSync(join(tmpdir(), 'morlix-fixture-'));
  try {
    const file = join(dir, output);
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args, file], { stdio: 'pipe' });
    return readFileSync(file);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** A one-second 16:9 H.264/AAC MP4 with a test picture and a tone, like the render service's output. */
export function makeMp4Fixture(): Buffer {
  return ffmpeg(
    [
      '-f',
      'lavfi',
      '-i',
      'testsrc=size=320x180:rate=10',
      '-f',
      'lavfi',
      '-i',
      'sine=frequency=440:sample_rate=44100',
      '-t',
      '1',
      '-c:v',
      'libx264',
      '-pix_fmt',
      'yuv420p',
      '-c:a',
      'aac',
      '-movflags',
      '+faststart',
    ],
    'fixture.mp4',
  );
}

/** A small PNG portrait stand-in of the given colour. */
export function makePngFixture(color = 'orange', size = '96x128'): Buffer {
  return ffmpeg(['-f', 'lavfi', '-i', `color=c=${color}:s=${size}`, '-frames:v', '1'], 'fixture.png');
}

/** A black head-and-shoulders figure on transparency, as the service draws a cut-out's silhouette. */
export function makeSilhouetteFixture(size = 256): Buffer {
  const c = size / 2;
  const alpha = `255*gt(lt(hypot(X-${c},Y-${size * 0.32}),${size * 0.17})+lt(hypot((X-${c})/1.5,Y-${size * 1.02}),${size * 0.42}),0)`;
  return ffmpeg(
    [
      '-f',
      'lavfi',
      '-i',
      `color=c=black:s=${size}x${size},format=rgba,geq=r=0:g=0:b=0:a='${alpha}'`,
      '-frames:v',
      '1',
    ],
    'silhouette.png',
  );
}
