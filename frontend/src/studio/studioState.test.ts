import { describe, expect, it } from 'vitest';
import { translations } from '../i18n/translations';
import {
  canStartJob,
  initialStudioState,
  noteText,
  studioMode,
  studioReducer,
  type StudioAction,
  type StudioState,
} from './studioState';

const photo = new File(['p'], 'p.png', { type: 'image/png' });
const urls = { sourceUrl: 'blob:src', previewUrl: 'blob:src', videoUrl: null };

// The studio as it opens in English and the dark scheme.
const base: StudioState = initialStudioState('en', true);

const editing: StudioState = {
  ...base,
  ...urls,
  photoFile: photo,
  personName: 'ASH',
  selectedTheme: 'gold',
  videoFormat: 'square',
};
const running: StudioState = {
  ...editing,
  isLoading: true,
  progress: 40,
  status: 'RENDERING_VIDEO',
  jobId: 'j1',
  resultFormat: 'square',
};
const finished: StudioState = {
  ...editing,
  videoUrl: 'blob:video',
  playUrl: '/api/jobs/j1/download',
  resultFormat: 'square',
};

// Each row: a state, what happened, and the fields that must hold afterwards.
const table: { title: string; from: StudioState; action: StudioAction; expect: Partial<StudioState> }[] = [
  {
    title: 'a photo replaces the previous one and clears the banner',
    from: { ...editing, error: { key: 'invalidFileError' } },
    action: {
      type: 'photoAccepted',
      file: photo,
      urls: { ...urls, sourceUrl: 'blob:new', previewUrl: 'blob:new' },
    },
    expect: { previewUrl: 'blob:new', error: null, personName: 'ASH' },
  },
  {
    title: 'a photo arriving while a job runs changes nothing',
    from: running,
    action: {
      type: 'photoAccepted',
      file: photo,
      urls: { ...urls, sourceUrl: 'blob:new', previewUrl: 'blob:new' },
    },
    expect: running,
  },
  {
    title: 'a refused file keeps the photo and says why',
    from: editing,
    action: { type: 'photoRefused', error: { key: 'invalidFileError' } },
    expect: { previewUrl: 'blob:src', photoFile: photo, error: { key: 'invalidFileError' } },
  },
  {
    title: 'a job starts in the queue with the chosen format remembered',
    from: editing,
    action: { type: 'jobStarted', message: 'waiting' },
    expect: {
      isLoading: true,
      status: 'QUEUED',
      progress: 5,
      message: 'waiting',
      resultFormat: 'square',
      error: null,
    },
  },
  {
    title: 'a job does not start without a photo',
    from: base,
    action: { type: 'jobStarted', message: 'waiting' },
    expect: base,
  },
  {
    title: 'a second start while one runs is ignored',
    from: running,
    action: { type: 'jobStarted', message: 'again' },
    expect: running,
  },
  {
    title: 'the format cannot change under a running job',
    from: running,
    action: { type: 'formatSelected', format: 'portrait' },
    expect: { videoFormat: 'square' },
  },
  {
    title: 'progress of the running job is shown',
    from: running,
    action: { type: 'jobUpdated', patch: { progress: 66, status: 'RENDERING_VIDEO' } },
    expect: { progress: 66 },
  },
  {
    title: 'a finished job shows its video',
    from: running,
    action: { type: 'jobUpdated', patch: { videoUrl: 'blob:v', playUrl: 'blob:v', isLoading: false } },
    expect: { isLoading: false, videoUrl: 'blob:v', playUrl: 'blob:v' },
  },
  {
    title: 'a cancel returns to the editor with every choice intact',
    from: running,
    action: { type: 'jobCancelled' },
    expect: {
      isLoading: false,
      jobId: null,
      status: '',
      progress: 0,
      personName: 'ASH',
      selectedTheme: 'gold',
      videoFormat: 'square',
      photoFile: photo,
      error: null,
    },
  },
  {
    title: 'news of a cancelled job is dropped',
    from: { ...editing },
    action: {
      type: 'jobUpdated',
      patch: { progress: 90, error: { key: 'errorInternal' }, isLoading: false },
    },
    expect: { progress: 0, error: null },
  },
  {
    title: 'a video that fails from the app origin is tried from its object URL next',
    from: finished,
    action: { type: 'videoFailed' },
    expect: { playback: 'loading', playUrl: 'blob:video', playAttempt: 1 },
  },
  {
    title: 'a video that fails from its object URL is marked failed',
    from: { ...finished, playUrl: 'blob:video' },
    action: { type: 'videoFailed' },
    expect: { playback: 'failed', playUrl: 'blob:video' },
  },
  {
    title: 'a retry loads the video again in a fresh player',
    from: { ...finished, playback: 'failed' },
    action: { type: 'videoRetried' },
    expect: { playback: 'loading', playAttempt: 1 },
  },
  {
    title: 'a playing video is ready',
    from: finished,
    action: { type: 'videoPlaying' },
    expect: { playback: 'playing' },
  },
  {
    title: 'a reset empties the editor but keeps the look and format choices',
    from: { ...finished, playback: 'failed' },
    action: { type: 'studioReset', urls: { sourceUrl: null, previewUrl: null, videoUrl: null } },
    expect: {
      photoFile: null,
      videoUrl: null,
      playUrl: null,
      personName: '',
      selectedTheme: 'gold',
      videoFormat: 'square',
      playback: 'loading',
    },
  },
  {
    title: 'a crop opens only with a photo',
    from: base,
    action: { type: 'cropOpened' },
    expect: { isCropOpen: false },
  },
  {
    title: 'an engine that answers is online',
    from: { ...base, engine: 'offline', engineReason: 'model missing' },
    action: { type: 'engineChecked', online: true },
    expect: { engine: 'online', engineReason: null },
  },
  {
    title: 'an engine that does not answer is offline, with its reason',
    from: base,
    action: { type: 'engineChecked', online: false, reason: 'model missing' },
    expect: { engine: 'offline', engineReason: 'model missing', error: null },
  },
  {
    title: 'the desktop engine that could not start says why in the banner',
    from: base,
    action: {
      type: 'engineChecked',
      online: false,
      reason: 'The cut-out model is missing.',
      road: 'desktop',
    },
    expect: {
      engine: 'offline',
      error: { key: 'engineStartFailed', reason: 'The cut-out model is missing.' },
    },
  },
  {
    title: 'an engine reason does not cover an error already shown',
    from: { ...base, error: { key: 'invalidFileError' } },
    action: {
      type: 'engineChecked',
      online: false,
      reason: 'The cut-out model is missing.',
      road: 'desktop',
    },
    expect: { error: { key: 'invalidFileError' } },
  },
  {
    title: 'an engine that answers again clears the banner saying it could not be reached',
    from: { ...base, engine: 'offline', error: { key: 'serviceUnreachable' } },
    action: { type: 'engineChecked', online: true },
    expect: { engine: 'online', error: null },
  },
  {
    title: 'a desktop engine that starts after all clears why it could not',
    from: { ...base, engine: 'offline', error: { key: 'engineStartFailed', reason: 'model missing' } },
    action: { type: 'engineChecked', online: true, road: 'desktop' },
    expect: { engine: 'online', error: null },
  },
  {
    title: 'an engine that never went away leaves the banner of a request that failed on the way',
    from: { ...base, engine: 'online', error: { key: 'serviceUnreachable' } },
    action: { type: 'engineChecked', online: true },
    expect: { engine: 'online', error: { key: 'serviceUnreachable' } },
  },
  {
    title: 'an engine that answers keeps a banner about something else',
    from: { ...base, engine: 'offline', error: { key: 'errorNoSubject' } },
    action: { type: 'engineChecked', online: true },
    expect: { engine: 'online', error: { key: 'errorNoSubject' } },
  },
  {
    title: 'another look goes back to the editor keeping the photo, its crop, its cut-out and every choice',
    from: {
      ...finished,
      previewUrl: 'blob:crop',
      fontStyle: 'hollow',
      cutout: { phase: 'ready', photoId: 'p1', verdict: 'ok' },
      progress: 100,
      status: 'COMPLETED',
      jobId: 'j1',
    },
    action: { type: 'anotherLook', urls: { sourceUrl: 'blob:src', previewUrl: 'blob:crop', videoUrl: null } },
    expect: {
      videoUrl: null,
      playUrl: null,
      photoFile: photo,
      sourceUrl: 'blob:src',
      previewUrl: 'blob:crop',
      cutout: { phase: 'ready', photoId: 'p1', verdict: 'ok' },
      personName: 'ASH',
      selectedTheme: 'gold',
      fontStyle: 'hollow',
      videoFormat: 'square',
      progress: 0,
      status: '',
      jobId: null,
    },
  },
  {
    title: 'another look while a job runs changes nothing',
    from: running,
    action: { type: 'anotherLook', urls },
    expect: { isLoading: true, progress: 40, status: 'RENDERING_VIDEO' },
  },
  {
    title: 'a lost renderer is said only while the answers say it',
    from: { ...running, notice: 'renderer_lost' },
    action: { type: 'jobUpdated', patch: { progress: 41, status: 'RENDERING_VIDEO' } },
    expect: { notice: '', progress: 41 },
  },
  {
    title: 'the bar never goes back when an older answer arrives late',
    from: running,
    action: { type: 'jobUpdated', patch: { progress: 35, status: 'GENERATING_SILHOUETTE' } },
    expect: { progress: 40, status: 'GENERATING_SILHOUETTE' },
  },
  {
    title: 'the cut-out of the photo in the editor lands',
    from: editing,
    action: { type: 'cutoutUpdated', file: photo, cutout: { phase: 'pending', photoId: 'p1' } },
    expect: { cutout: { phase: 'pending', photoId: 'p1' } },
  },
  {
    title: 'the cut-out of a photo since replaced by its crop is ignored',
    from: { ...editing, cutout: { phase: 'sending' } },
    action: {
      type: 'cutoutUpdated',
      file: new File(['q'], 'old.png'),
      cutout: { phase: 'ready', photoId: 'old', verdict: 'ok' },
    },
    expect: { cutout: { phase: 'sending' } },
  },
  {
    title: 'a crop drops the cut-out of the uncropped photo',
    from: { ...editing, cutout: { phase: 'ready', photoId: 'p1', verdict: 'close_up' } },
    action: { type: 'cropApplied', file: new File(['c'], 'cropped_subject.png'), previewUrl: 'blob:crop' },
    expect: { cutout: { phase: 'none' }, previewUrl: 'blob:crop' },
  },
];

describe('studio transitions', () => {
  it.each(table)('$title', ({ from, action, expect: fields }) => {
    const before = structuredClone({ ...from, photoFile: null });
    const next = studioReducer(from, action);
    expect(next).toMatchObject(fields);
    // The reducer never changes the state it was given.
    expect({ ...from, photoFile: null }).toEqual(before);
  });

  it('keeps the mode and the start rule consistent with the state', () => {
    expect([base, editing, running, finished].map(studioMode)).toEqual([
      'editor',
      'editor',
      'progress',
      'result',
    ]);
    expect([base, editing, running, finished].map(canStartJob)).toEqual([false, true, false, false]);
    // A red light stops a job before it is sent; an unknown one does not.
    expect(canStartJob({ ...editing, engine: 'offline' })).toBe(false);
    expect(canStartJob({ ...editing, engine: 'checking' })).toBe(true);
    // A photo the service refused is not sent again; one it could not judge still is.
    const refused: StudioState = {
      ...editing,
      cutout: { phase: 'refused', note: { key: 'errorNoSubject' } },
    };
    const unjudged: StudioState = { ...editing, cutout: { phase: 'unavailable' } };
    expect([refused, unjudged].map(canStartJob)).toEqual([false, true]);
  });
});

describe('banner notes', () => {
  it.each([
    { note: { key: 'errorQueueFull' } as const, lang: 'fr' as const, text: translations.fr.errorQueueFull },
    { note: { detail: 'As the service said.' }, lang: 'tr' as const, text: 'As the service said.' },
    {
      note: { key: 'engineStartFailed', reason: 'The model is missing.' } as const,
      lang: 'en' as const,
      text: 'The built-in engine could not start. The model is missing.',
    },
  ])('$note in $lang reads "$text"', ({ note, lang, text }) => {
    expect(noteText(note, translations[lang])).toBe(text);
  });
});
