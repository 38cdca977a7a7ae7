// The typed ids the studio compiles against are generated from the job contract; these fail when the
// generator reads the wrong list, leaves a choice out, or writes a module that says something else.
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import ts from 'typescript';
import { afterEach, describe, expect, it } from 'vitest';
import contract from '../../../render/api/data/job_contract.json';
import { contractIdsModule, writeContractIds } from '../../scripts/generate-contract-ids.mjs';
import * as generated from '../../src/generated/contractIds';

/** Runs a generated module's text as JavaScript and returns what it exports. */
async function load(text: string): Promise<Record<string, unknown>> {
  const js = ts.transpileModule(text, {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
  }).outputText;
  return (await import(/* @vite-ignore */ `data:text/javascript,${encodeURIComponent(js)}`)) as Record<
    string,
    unknown
  >;
}

const copy = <T>(value: T): T => structuredClone(value);

describe('the generated contract ids', () => {
  it.each([
    { constant: 'LANGUAGE_IDS', ids: contract.choices.lang.ids },
    { constant: 'THEME_IDS', ids: contract.choices.theme.ids },
    { constant: 'FONT_STYLE_IDS', ids: contract.choices.font_style.ids },
    { constant: 'VIDEO_FORMAT_IDS', ids: contract.choices.format.ids },
    { constant: 'JOB_STATUSES', ids: contract.job.statuses },
    { constant: 'JOB_NOTICES', ids: contract.job.notices },
    { constant: 'PHOTO_VERDICTS', ids: contract.photo.verdicts },
    { constant: 'ERROR_CODES', ids: Object.keys(contract.errors) },
  ])('$constant lists what the contract lists, in its order', ({ constant, ids }) => {
    expect((generated as Record<string, unknown>)[constant]).toEqual(ids);
  });

  it('has every choice of the contract, with its default', () => {
    const choices = Object.fromEntries(
      Object.entries(contract.choices).map(([name, choice]) => [name, { ...choice }]),
    );
    expect(generated.CHOICES).toEqual(choices);
  });

  it('says the same when run, even for ids that need quoting', async () => {
    const odd = copy(contract);
    odd.choices.theme.ids = ["it's", 'back\\slash', '"]; throw 1; //', '*/ x', 'ünï\u2028'];
    odd.choices.theme.default = "it's";
    const exported = await load(contractIdsModule(odd));
    expect(exported.THEME_IDS).toEqual(odd.choices.theme.ids);
    expect(exported.CHOICES).toMatchObject({ theme: { ids: odd.choices.theme.ids, default: "it's" } });
    expect(exported.LANGUAGE_IDS).toEqual(contract.choices.lang.ids);
  });
});

describe('a contract the generator refuses', () => {
  it.each([
    {
      case: 'a default outside its ids',
      change: (c: typeof contract) => (c.choices.format.default = 'wide'),
      error: /VIDEO_FORMAT_IDS: the default "wide"/,
    },
    {
      case: 'an id listed twice',
      change: (c: typeof contract) => c.choices.theme.ids.push('gold'),
      error: /THEME_IDS: "gold" is listed twice/,
    },
    {
      case: 'an empty id',
      change: (c: typeof contract) => c.job.statuses.push(''),
      error: /JOB_STATUSES: "" is not an id/,
    },
    {
      case: 'an empty list',
      change: (c: typeof contract) => (c.photo.verdicts = []),
      error: /PHOTO_VERDICTS: expected a list/,
    },
    {
      case: 'a missing section',
      change: (c: Partial<typeof contract>) => delete c.job,
      error: /JOB_STATUSES: missing from the contract/,
    },
    {
      case: 'no error codes',
      change: (c: typeof contract) => (c.errors = {} as typeof c.errors),
      error: /ERROR_CODES: expected a list/,
    },
  ])('$case', ({ change, error }) => {
    const broken = copy(contract);
    change(broken);
    expect(() => contractIdsModule(broken)).toThrow(error);
  });
});

describe('writing the module', () => {
  const folders: string[] = [];
  afterEach(() => {
    for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
  });

  it('rewrites it only when the contract changed', () => {
    const folder = mkdtempSync(join(tmpdir(), 'contract-ids-'));
    folders.push(folder);
    const input = join(folder, 'contract.json');
    const output = join(folder, 'out', 'contractIds.ts');
    const inputUrl = pathToFileURL(input);
    const outputUrl = pathToFileURL(output);
    writeFileSync(input, JSON.stringify(contract));

    expect(writeContractIds(inputUrl, outputUrl)).toBe(true);
    const first = statSync(output).mtimeMs;
    expect(writeContractIds(inputUrl, outputUrl)).toBe(false);
    expect(statSync(output).mtimeMs).toBe(first);

    const changed = copy(contract);
    changed.choices.lang.ids.push('de');
    writeFileSync(input, JSON.stringify(changed));
    expect(writeContractIds(inputUrl, outputUrl)).toBe(true);
    expect(readFileSync(output, 'utf8')).toContain('"de"');
  });

  it('leaves the module as it was when the contract is broken', () => {
    const folder = mkdtempSync(join(tmpdir(), 'contract-ids-'));
    folders.push(folder);
    const input = join(folder, 'contract.json');
    const output = join(folder, 'contractIds.ts');
    writeFileSync(input, JSON.stringify(contract));
    writeContractIds(pathToFileURL(input), pathToFileURL(output));
    const before = readFileSync(output, 'utf8');
    writeFileSync(input, '{"choices": ');
    expect(() => writeContractIds(pathToFileURL(input), pathToFileURL(output))).toThrow();
    expect(readFileSync(output, 'utf8')).toBe(before);
  });
});
