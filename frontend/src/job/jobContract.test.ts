// The studio and the render service read one contract; the compiler holds the word tables keyed by its
// ids, and these fail where a table cannot be keyed so: a status without words, a choice without a card.
import { describe, expect, it } from 'vitest';
import { STAGE_MESSAGES, WAITING_MESSAGES } from '../components/ProgressPanel';
import { LANGUAGES } from '../i18n/translations';
import { adviceKey, isCutoutVerdict } from '../studio/cutoutState';
import { VIDEO_FORMATS } from '../studio/videoFormats';
import { FONT_STYLES, THEMES } from '../themes';
import { JOB_STATUSES, PHOTO_VERDICTS, choiceIds, defaultChoice } from './jobContract';

const sorted = (values: Iterable<string>) => [...values].sort();

describe('the job contract on the studio side', () => {
  it('words every job status, and no other', () => {
    const worded = [...Object.keys(STAGE_MESSAGES), ...Object.keys(WAITING_MESSAGES)];
    expect(sorted(worded)).toEqual(sorted(JOB_STATUSES));
  });

  it('takes every verdict, and advises on each but ok', () => {
    for (const verdict of PHOTO_VERDICTS) {
      expect(isCutoutVerdict(verdict)).toBe(true);
      expect(adviceKey(verdict) === null).toBe(verdict === 'ok');
    }
    expect(isCutoutVerdict('blurry')).toBe(false);
  });

  it.each([
    { choice: 'theme', studio: THEMES.map((theme) => theme.id) },
    { choice: 'font_style', studio: FONT_STYLES.map((style) => style.id) },
    { choice: 'format', studio: VIDEO_FORMATS.map((format) => format.id) },
    { choice: 'lang', studio: LANGUAGES.map((lang) => lang.id) },
  ] as const)('offers exactly the $choice ids the service takes', ({ choice, studio }) => {
    expect(sorted(studio)).toEqual(sorted(choiceIds(choice)));
    expect(studio).toContain(defaultChoice(choice));
  });
});
