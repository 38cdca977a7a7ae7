import contract from '../../../render/api/data/job_contract.json';
import { CHOICES } from '../generated/contractIds';

/**
 * The job's vocabulary as the render service knows it: choice ids, limits, codes and status keys. The
 * service generates its C++ from the same file, so the studio and the service cannot disagree on them;
 * the ids come typed from the module generated out of it.
 */
export const JOB_CONTRACT = contract;

export {
  ERROR_CODES,
  JOB_NOTICES,
  JOB_STATUSES,
  PHOTO_VERDICTS,
  type ErrorCode,
  type FontStyleId,
  type JobNotice,
  type JobStatus,
  type LanguageId,
  type PhotoVerdict,
  type ThemeId,
  type VideoFormatId,
} from '../generated/contractIds';

export type ChoiceName = keyof typeof CHOICES;
export type ChoiceId<C extends ChoiceName> = (typeof CHOICES)[C]['default'];

/** The ids the service takes for a choice, in the file's order. */
export function choiceIds<C extends ChoiceName>(choice: C): readonly ChoiceId<C>[] {
  return CHOICES[choice].ids;
}

/** Whether `value` is one of `ids`. */
export function isOneOf<T extends string>(ids: readonly T[], value: unknown): value is T {
  return ids.some((id) => id === value);
}

/** Whether the service takes `value` for the choice. */
export function isChoice<C extends ChoiceName>(choice: C, value: unknown): value is ChoiceId<C> {
  return isOneOf(choiceIds(choice), value);
}

/** The id the service takes when the choice is left out; the studio opens with the same. */
export function defaultChoice<C extends ChoiceName>(choice: C): ChoiceId<C> {
  return CHOICES[choice].default;
}

/** The longest name the service announces, in code points (what a person counts as characters). */
export const NAME_MAX_CODE_POINTS: number = contract.name.maxCodePoints;
