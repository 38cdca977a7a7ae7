import { describe, expect, it } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/preact';
import { RevealPreview } from './RevealPreview';
import { translations, type LanguageId } from '../i18n/translations';
import { recordClicks } from '../testing/clickRecorder';

const t = translations.en;
const calls = recordClicks();

function show(props: { personName?: string; selectedTheme?: string; fontStyle?: string; lang?: LanguageId }) {
  render(
    <RevealPreview
      personName={props.personName ?? ''}
      selectedTheme={props.selectedTheme ?? 'classic'}
      fontStyle={props.fontStyle ?? 'solid'}
      onSelectFontStyle={(id) => calls.push(`font:${id}`)}
      t={translations[props.lang ?? 'en']}
    />,
  );
  const line = screen.getByTestId('reveal-line');
  const stage = screen.getByTestId('reveal-stage');
  const pressed = screen
    .getAllByRole('button')
    .filter((button) => button.getAttribute('aria-pressed') === 'true')
    .map((button) => button.dataset.fontStyle);
  return { line, stage, pressed };
}

describe('RevealPreview', () => {
  it.each([
    { personName: '', lang: 'en', text: "IT'S MORLIX!" },
    { personName: '   ', lang: 'en', text: "IT'S MORLIX!" },
    { personName: ' alex ', lang: 'en', text: "IT'S ALEX!" },
    { personName: 'ALEX', lang: 'fr', text: "C'EST ALEX!" },
  ] as const)('announces "$personName" in $lang as $text', ({ personName, lang, text }) => {
    expect(show({ personName, lang }).line.textContent).toBe(text);
  });

  // How each theme and lettering looks (colours, outline, face, size) is checked in the browser, where
  // the style sheet applies: tests/browser/themes.test.ts.
  it.each([
    { fontStyle: 'solid', pressed: ['solid'] },
    { fontStyle: 'hollow', pressed: ['hollow'] },
    { fontStyle: 'arcade', pressed: ['arcade'] },
    { fontStyle: 'sans', pressed: ['sans'] },
    { fontStyle: 'comic', pressed: [] },
  ])('marks lettering $fontStyle as pressed: $pressed', ({ fontStyle, pressed }) => {
    expect(show({ fontStyle }).pressed).toEqual(pressed);
  });

  it('clicks, then reports the lettering, also when already selected', () => {
    show({ fontStyle: 'hollow' });
    const buttons = screen.getAllByRole('button');
    expect(buttons.map((button) => button.textContent)).toEqual([
      t.fontSolid,
      t.fontHollow,
      t.fontArcade,
      t.fontModern,
    ]);
    fireEvent.click(buttons[2]);
    fireEvent.click(buttons[1]);
    expect(calls).toEqual(['click', 'font:arcade', 'click', 'font:hollow']);
  });
});
