// The studio and the render service read one contract; these fail when the studio's side leaves part of
// it without words or records, or keeps words for something the contract no longer has.
import { describe, expect, it } from 'vitest';
import { NOTICE_MESSAGES, STAGE_MESSAGES, WAITING_MESSAGES } from '../components/ProgressPanel';
import { LANGUAGES, translations } from '../i18n/translations';
import { adviceKey, isCutoutVerdict, type CutoutVerdict } from '../studio/cutoutState';
import { VIDEO_FORMATS } from '../studio/videoFormats';
import { FONT_STYLES, THEMES } from '../themes';
import { ERROR_CODE_KEYS } from './failureNotes';
import {
  ERROR_CODES,
  JOB_NOTICES,
  JOB_STATUSES,
  PHOTO_VERDICTS,
  choiceIds,
  defaultChoice,
} from './jobContract';
import { PHOTO_EXPIRED, PHOTO_REFUSALS } from './photoClient';

const sorted = (values: Iterable<string>) => [...values].sort();

describe('the job contract on the studio side', () => {
  it('has a studio text for every failure code, and none for a code the contract lacks', () => {
    expect(sorted(Object.keys(ERROR_CODE_KEYS))).toEqual(sorted(ERROR_CODES));
    for (const key of Object.values(ERROR_CODE_KEYS)) expect(translations.en[key]).toBeTruthy();
  });

  it('knows every code it reacts to', () => {
    for (const code of [...PHOTO_REFUSALS, PHOTO_EXPIRED]) expect(ERROR_CODES).toContain(code);
  });

  it('words every job status and notice, and no other', () => {
    const worded = [...Object.keys(STAGE_MESSAGES), ...Object.keys(WAITING_MESSAGES)];
    expect(sorted(worded)).toEqual(sorted(JOB_STATUSES));
    expect(sorted(Object.keys(NOTICE_MESSAGES))).toEqual(sorted(JOB_NOTICES));
  });

  it('takes every verdict, and advises on each but ok', () => {
    for (const verdict of PHOTO_VERDICTS) {
      expect(isCutoutVerdict(verdict)).toBe(true);
      expect(adviceKey(verdict as CutoutVerdict) === null).toBe(verdict === 'ok');
    }
    expect(isCutoutVerdict('blurry')).toBe(false);
  });

  it.each([
    { choice: 'theme', studio: THEMES.map((theme) => theme.id) },
    { choice: 'font_style', studio: FONT_STYLES.map((style) => style.id) },
    { choice: 'format', studio: VIDEO_FORMATS.map((format) => format.id) },
    { choice: 'lang', studio: LANGUAGES.map((lang) => lang.id) },
    { choice: 'lang', studio: Object.keys(translations) },
  ] as const)('offers exactly the $choice ids the service takes', ({ choice, studio }) => {
    expect(sorted(studio)).toEqual(sorted(choiceIds(choice)));
    expect(studio).toContain(defaultChoice(choice));
  });
});
