// @vitest-environment node
// The README names the choice ids in prose; these fail when a list there drifts from the job contract,
// or when the README is reworded so that a list can no longer be found.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import contract from '../../../render/api/data/job_contract.json';

const README = readFileSync(new URL('../../../README.md', import.meta.url), 'utf8');

describe("the README's lists of choice ids", () => {
  it.each([
    { where: "the command line's --theme", pattern: /`--theme\s+([a-z_|]+)`/, choice: 'theme' },
    {
      where: "the command line's --font-style",
      pattern: /`--font-style\s+([a-z_|]+)`/,
      choice: 'font_style',
    },
    { where: "the command line's --format", pattern: /`--format\s+([a-z_|]+)`/, choice: 'format' },
    { where: "the studio's formats", pattern: /a format \(([a-z_, ]+)\)/, choice: 'format' },
    { where: "the menus' languages", pattern: /\(([a-z]{2}(?:\/[a-z]{2})+):/, choice: 'lang' },
  ] as const)('$where: every $choice id of the contract, and no other', ({ pattern, choice }) => {
    const found = README.match(pattern);
    expect(found, `no match for ${pattern}`).not.toBeNull();
    const listed = (found?.[1] ?? '').split(/\s*(?:\||\/|,|\bor\b)\s*/u).filter((id) => id !== '');
    expect([...listed].sort()).toEqual([...contract.choices[choice].ids].sort());
  });
});
