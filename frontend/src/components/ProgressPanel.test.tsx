import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/preact';
import { SoundEngine } from '../audio/SoundEngine';
import { translations } from '../i18n/translations';
import { ProgressPanel } from './ProgressPanel';

const t = translations.en;
let sounds: string[];

// Rendering the whole screen can be slow on a busy shared machine; no test here measures time.
vi.setConfig({ testTimeout: 30_000 });

beforeEach(() => {
  sounds = [];
  vi.spyOn(SoundEngine, 'playWobbleSound').mockImplementation(() => void sounds.push('wobble'));
  vi.spyOn(SoundEngine, 'playSuccessFanfare').mockImplementation(() => void sounds.push('fanfare'));
  vi.spyOn(SoundEngine, 'playClickSound').mockImplementation(() => void sounds.push('click'));
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function tiles(container: Element) {
  return [...container.querySelectorAll('[data-stage-state]')].map((tile) => ({
    state: tile.getAttribute('data-stage-state'),
    digit: tile.querySelector('span')?.textContent ?? '',
    check: tile.querySelector('svg') !== null,
  }));
}

const text = (container: Element, id: string) => container.querySelector(`[data-testid=${id}]`)?.textContent;

describe('stage tiles follow the progress alone', () => {
  it.each([
    { progress: 0, status: 'QUEUED', states: ['active', 'pending', 'pending', 'pending'] },
    { progress: 10, status: 'REMOVING_BACKGROUND', states: ['done', 'active', 'pending', 'pending'] },
    { progress: 36, status: 'GENERATING_SILHOUETTE', states: ['done', 'done', 'pending', 'pending'] },
    { progress: 40, status: 'GENERATING_SILHOUETTE', states: ['done', 'done', 'active', 'pending'] },
    { progress: 70, status: 'RENDERING_VIDEO', states: ['done', 'done', 'done', 'pending'] },
    { progress: 80, status: 'COMPLETED', states: ['done', 'done', 'done', 'active'] },
    { progress: 100, status: 'RENDERING_VIDEO', states: ['done', 'done', 'done', 'done'] },
  ])('at $progress ($status) the tiles are $states', ({ progress, status, states }) => {
    const { container } = render(<ProgressPanel progress={progress} status={status} message="" t={t} />);
    const shown = tiles(container);
    expect(shown.map((tile) => tile.state)).toEqual(states);
    shown.forEach((tile, i) => {
      expect(tile.check).toBe(tile.state === 'done');
      if (tile.state !== 'done') expect(tile.digit).toBe(String(i + 1));
    });
  });
});

describe('percentage and bar', () => {
  it.each([
    { progress: 0, shown: '5%', width: '5%' },
    { progress: -3, shown: '5%', width: '5%' },
    { progress: 37.5, shown: '37%', width: '37.5%' },
    { progress: 99.96, shown: '99%', width: '99.96%' },
    { progress: 42, shown: '42%', width: '42%' },
    { progress: 120, shown: '100%', width: '100%' },
  ])('progress $progress shows $shown', ({ progress, shown, width }) => {
    const { container } = render(
      <ProgressPanel progress={progress} status="RENDERING_VIDEO" message="" t={t} />,
    );
    expect(text(container, 'progress-percent')).toBe(shown);
    expect((container.querySelector('[data-testid=progress-fill]') as HTMLElement).style.width).toBe(width);
  });
});

describe('looks by status', () => {
  // How the ball and the bar move and colour is checked where they are drawn (tests/browser/progressLook).
  it('a new job: question mark, title and the first message, all silent', () => {
    const { container } = render(
      <ProgressPanel progress={5} status="QUEUED" message={t.progressRemovingBg} t={t} />,
    );
    expect(text(container, 'progress-question-mark')).toBe('?');
    expect(container.querySelector('h2')?.textContent).toBe('WHO IS RERA MORLIX?');
    expect(text(container, 'progress-message')).toBe('Removing background with AI model...');
    expect(sounds).toEqual([]);
  });

  it('FAILED at 70: the failure title in its language, the message and three done tiles', () => {
    const { container } = render(
      <ProgressPanel progress={70} status="FAILED" message="Render crashed" t={t} />,
    );
    expect(container.querySelector('[data-testid=progress-question-mark]')).toBeNull();
    expect(container.querySelector('h2')?.textContent).toBe(t.progressFailedTitle);
    expect(container.querySelector('h2 svg')).not.toBeNull();
    expect(text(container, 'progress-message')).toBe('Render crashed');
    expect(tiles(container).map((tile) => tile.state)).toEqual(['done', 'done', 'done', 'pending']);
  });

  it('COMPLETED at 80: the done title, the bar at 80 % and the last tile still active', () => {
    const { container } = render(<ProgressPanel progress={80} status="COMPLETED" message="" t={t} />);
    expect(container.querySelector('h2')?.textContent).toBe('MORLIX CAUGHT!');
    expect(screen.getByRole('progressbar', { name: t.progressLabel }).getAttribute('aria-valuenow')).toBe(
      '80',
    );
    expect(text(container, 'progress-percent')).toBe('80%');
    expect(tiles(container)[3].state).toBe('active');
  });

  it.each([
    { status: 'REMOVING_BACKGROUND', message: 'ignored', shown: t.progressRemovingBg },
    { status: 'GENERATING_SILHOUETTE', message: 'ignored', shown: t.progressGeneratingSil },
    { status: 'RENDERING_VIDEO', message: 'ignored', shown: t.progressRenderingVideo },
    { status: 'COMPLETED', message: 'ignored', shown: t.progressCompleted },
    // The studio's own first message stands until the service's first answer empties it.
    { status: 'QUEUED', message: t.progressRemovingBg, shown: t.progressRemovingBg },
    { status: 'QUEUED', message: '', shown: t.progressQueued },
    { status: 'FAILED', message: '', shown: t.errorRenderFailed },
    { status: 'SOMETHING_NEW', message: '', shown: t.progressRemovingBg },
    { status: '', message: '', shown: t.progressRemovingBg },
    // A lost renderer outweighs the stage it last reported; an unknown notice changes nothing.
    { status: 'RENDERING_VIDEO', message: 'ignored', notice: 'renderer_lost', shown: t.progressRendererLost },
    { status: 'RENDERING_VIDEO', message: 'ignored', notice: 'later_word', shown: t.progressRenderingVideo },
  ])('status "$status" with message "$message" shows "$shown"', ({ status, message, notice, shown }) => {
    const { container } = render(
      <ProgressPanel progress={50} status={status} message={message} notice={notice} t={t} />,
    );
    expect(text(container, 'progress-message')).toBe(shown);
  });

  it('changes its texts with the language at once', () => {
    const { container, rerender } = render(
      <ProgressPanel progress={20} status="RENDERING_VIDEO" message="" t={t} />,
    );
    rerender(<ProgressPanel progress={20} status="RENDERING_VIDEO" message="" t={translations.fr} />);
    expect(container.querySelector('h2')?.textContent).toBe('QUEL EST CE MORLIX ?');
    expect(text(container, 'progress-message')).toBe('Rendu de la vidéo et mixage audio...');
  });
});

describe('sounds on status changes', () => {
  it.each([
    {
      sequence: [
        'QUEUED',
        'REMOVING_BACKGROUND',
        'REMOVING_BACKGROUND',
        'GENERATING_SILHOUETTE',
        'RENDERING_VIDEO',
        'COMPLETED',
      ],
      heard: ['wobble', 'wobble', 'fanfare'],
    },
    { sequence: ['QUEUED', 'RENDERING_VIDEO', 'COMPLETED'], heard: ['fanfare'] },
    { sequence: ['REMOVING_BACKGROUND', 'REMOVING_BACKGROUND'], heard: [] },
    {
      sequence: ['QUEUED', 'REMOVING_BACKGROUND', 'QUEUED', 'REMOVING_BACKGROUND'],
      heard: ['wobble', 'wobble'],
    },
    { sequence: ['COMPLETED'], heard: [] },
  ])('$sequence plays $heard', ({ sequence, heard }) => {
    const { rerender } = render(<ProgressPanel progress={5} status={sequence[0]} message="" t={t} />);
    for (const status of sequence.slice(1))
      rerender(<ProgressPanel progress={50} status={status} message="" t={t} />);
    expect(sounds).toEqual(heard);
  });
});
