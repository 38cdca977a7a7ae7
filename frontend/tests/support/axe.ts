// Runs axe-core (from npm) inside a page and returns its violations in a form that reads well in a
// failed expectation: rule, impact and the offending elements with axe's own summary.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

export interface AxeFinding {
  rule: string;
  impact: string | null;
  nodes: string[];
}

/**
 * Every axe rule over the whole document. `contrastExempt` names elements that axe's colour-contrast
 * rule cannot judge (it takes an outline painted under the letters for their colour); every other rule
 * still checks them, and the caller checks their contrast its own way.
 */
export async function axeViolations(page: Page, contrastExempt: string[] = []): Promise<AxeFinding[]> {
  const loaded = await page.evaluate(() => 'axe' in window);
  if (!loaded) await page.addScriptTag({ content: axeSource });
  return page.evaluate(async (exempt) => {
    const axe = (window as unknown as { axe: typeof import('axe-core') }).axe;
    const everyOtherRule = await axe.run(document, {
      resultTypes: ['violations'],
      rules: { 'color-contrast': { enabled: false } },
    });
    const contrast = await axe.run(
      { include: [document], exclude: exempt.map((selector) => [selector]) },
      { resultTypes: ['violations'], runOnly: ['color-contrast'] },
    );
    return [...everyOtherRule.violations, ...contrast.violations].map((violation) => ({
      rule: violation.id,
      impact: violation.impact ?? null,
      nodes: violation.nodes.map((node) =>
        `${node.target.join(' ')}: ${node.failureSummary ?? ''}`.replace(/\s+/g, ' '),
      ),
    }));
  }, contrastExempt);
}
