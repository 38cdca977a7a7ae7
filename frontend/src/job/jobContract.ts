import contract from '../../../render/api/data/job_contract.json';

/**
 * The job's vocabulary as the render service knows it: choice ids, limits, codes and status keys. The
 * service generates its C++ from the same file, so the studio and the service cannot disagree on them.
 */
export const JOB_CONTRACT = contract;

export type ChoiceName = keyof typeof contract.choices;

/** The ids the service takes for a choice, in the file's order. */
export function choiceIds(choice: ChoiceName): readonly string[] {
  return contract.choices[choice].ids;
}

/** Whether `value` is one of `ids`; the type names the studio's own spelling of the same set. */
export function isChoiceOf<T extends string>(ids: readonly string[], value: unknown): value is T {
  return typeof value === 'string' && ids.includes(value);
}

/** Whether the service takes `value` for the choice. */
export function isChoice<T extends string>(choice: ChoiceName, value: unknown): value is T {
  return isChoiceOf<T>(choiceIds(choice), value);
}

/** The id the service takes when the choice is left out; the studio opens with the same. */
export function defaultChoice<T extends string>(choice: ChoiceName): T {
  return contract.choices[choice].default as T;
}

/** Every failure code the service may answer with. */
export const ERROR_CODES: readonly string[] = Object.keys(contract.errors);

export const JOB_STATUSES: readonly string[] = contract.job.statuses;
export const JOB_NOTICES: readonly string[] = contract.job.notices;
export const PHOTO_VERDICTS: readonly string[] = contract.photo.verdicts;

/** The longest name the service announces, in code points (what a person counts as characters). */
export const NAME_MAX_CODE_POINTS: number = contract.name.maxCodePoints;
