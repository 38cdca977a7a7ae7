// @vitest-environment node
// The video's lines come from render/compose/data/reveal_lines.json; the studio's preview says
// the answer line's prefix from its own text table. Both must say the same.
import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { LANGUAGES, translations } from '../../src/i18n/translations';
import { announcedLine } from '../../src/themes';

interface VideoLines {
  question: string;
  revealPrefix: string;
}

const ROOT = resolve(__dirname, '../../..');
const video = JSON.parse(readFileSync(join(ROOT, 'render/compose/data/reveal_lines.json'), 'utf8')) as Record<
  string,
  VideoLines
>;

describe('the video lines and the studio preview', () => {
  it('cover the same languages', () => {
    expect(Object.keys(video).sort()).toEqual(LANGUAGES.map((lang) => lang.id).sort());
  });

  it.each(LANGUAGES.map((lang) => lang.id))('announce the same line in %s', (lang) => {
    expect(video[lang].revealPrefix).toBe(translations[lang].revealPrefix);
    expect(`${video[lang].revealPrefix} ALEX!`).toBe(announcedLine('Alex', translations[lang]));
  });
});
