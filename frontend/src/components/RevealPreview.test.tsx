import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { RevealPreview } from './RevealPreview';
import { translations } from '../i18n/translations';
import { SoundEngine } from '../audio/SoundEngine';

const t = translations.en;
let calls: string[];

beforeEach(() => {
  calls = [];
  vi.spyOn(SoundEngine, 'playClickSound').mockImplementation(() => {
    calls.push('click');
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function show(props: {
  personName?: string;
  selectedTheme?: string;
  fontStyle?: string;
  lang?: 'en' | 'fr' | 'tr';
}) {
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

function classes(element: HTMLElement): string[] {
  return [...element.classList];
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

  it.each([
    {
      theme: 'classic',
      stage: 'bg-[#0E2042]',
      stroke: ['text-poke-stroke-sm', 'sm:text-poke-stroke'],
      colour: 'text-poke-yellow',
    },
    { theme: 'gold', stage: 'bg-[#2A1805]', stroke: ['text-gold-stroke'], colour: 'text-yellow-400' },
    { theme: 'neon', stage: 'bg-[#180A26]', stroke: ['text-neon-stroke'], colour: 'text-cyan-300' },
    {
      theme: 'sepia',
      stage: 'bg-[#0E2042]',
      stroke: ['text-poke-stroke-sm', 'sm:text-poke-stroke'],
      colour: 'text-poke-yellow',
    },
  ])('stages theme $theme', ({ theme, stage, stroke, colour }) => {
    const shown = show({ selectedTheme: theme });
    expect(classes(shown.stage)).toContain(stage);
    expect(classes(shown.line)).toEqual(expect.arrayContaining([...stroke, colour]));
    const otherStrokes = [
      'text-poke-stroke-sm',
      'sm:text-poke-stroke',
      'text-gold-stroke',
      'text-neon-stroke',
    ].filter((name) => !stroke.includes(name));
    for (const name of otherStrokes) expect(classes(shown.line)).not.toContain(name);
  });

  it.each([
    { fontStyle: 'solid', face: 'font-pokemon', pressed: ['solid'] },
    { fontStyle: 'hollow', face: 'font-hollow', pressed: ['hollow'] },
    { fontStyle: 'arcade', face: 'font-arcade', pressed: ['arcade'] },
    { fontStyle: 'sans', face: 'font-sans', pressed: ['sans'] },
    { fontStyle: 'comic', face: 'font-sans', pressed: [] },
  ])('letters $fontStyle in $face', ({ fontStyle, face, pressed }) => {
    const shown = show({ fontStyle });
    expect(classes(shown.line)).toContain(face);
    const faces = ['font-pokemon', 'font-hollow', 'font-arcade', 'font-sans'];
    expect(classes(shown.line).filter((name) => faces.includes(name))).toEqual([face]);
    expect(shown.pressed).toEqual(pressed);
  });

  it('arcade lettering is the smaller size', () => {
    expect(classes(show({ fontStyle: 'arcade' }).line)).toEqual(
      expect.arrayContaining(['text-xs', 'sm:text-sm']),
    );
    cleanup();
    expect(classes(show({ fontStyle: 'solid' }).line)).toEqual(
      expect.arrayContaining(['text-base', 'sm:text-xl']),
    );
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
