import { describe, expect, it } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/preact';
import { ThemePicker } from './ThemePicker';
import { translations } from '../i18n/translations';
import { recordClicks } from '../testing/clickRecorder';

const t = translations.en;
const calls = recordClicks();

function cards() {
  return screen.getAllByRole('button');
}

describe('ThemePicker', () => {
  it('shows the three channels in order with their names and badges', () => {
    render(<ThemePicker selectedTheme="classic" onSelectTheme={() => undefined} t={t} />);
    expect(cards().map((card) => card.textContent)).toEqual([
      'ACTIVECH-01Kanto Classic1997 RETRO',
      'CH-02Johto GoldGEN-2 GOLD',
      'CH-03Cyber NeonSYNTHWAVE',
    ]);
  });

  it.each([
    { selected: 'classic', active: ['classic'] },
    { selected: 'gold', active: ['gold'] },
    { selected: 'neon', active: ['neon'] },
    { selected: 'sepia', active: [] },
    { selected: '', active: [] },
  ])('marks $selected as the active card', ({ selected, active }) => {
    render(<ThemePicker selectedTheme={selected} onSelectTheme={() => undefined} t={t} />);
    const pressed = cards()
      .filter((card) => card.getAttribute('aria-pressed') === 'true')
      .map((card) => card.dataset.theme);
    expect(pressed).toEqual(active);
    expect(screen.queryAllByText('ACTIVE')).toHaveLength(active.length);
  });

  it('clicks, then reports the card, also when it is already selected', () => {
    render(<ThemePicker selectedTheme="gold" onSelectTheme={(id) => calls.push(`select:${id}`)} t={t} />);
    fireEvent.click(cards()[2]);
    fireEvent.click(cards()[1]);
    expect(calls).toEqual(['click', 'select:neon', 'click', 'select:gold']);
  });

  it('follows the language', () => {
    render(<ThemePicker selectedTheme="classic" onSelectTheme={() => undefined} t={translations.fr} />);
    expect(screen.getByText('Johto Or')).toBeTruthy();
    expect(screen.getByText(translations.fr.themeCount)).toBeTruthy();
  });
});
