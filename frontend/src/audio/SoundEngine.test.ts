import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { REST_AFTER_MS, SoundEngine } from './SoundEngine';

type Event = [string, ...unknown[]];

/** Records every scheduling call so the sounds can be compared with their score. */
class RecordingParam {
  constructor(
    private readonly log: Event[],
    private readonly name: string,
  ) {}
  setValueAtTime(value: number, time: number) {
    this.log.push([`${this.name}.set`, value, time]);
  }
  exponentialRampToValueAtTime(value: number, time: number) {
    this.log.push([`${this.name}.ramp`, value, time]);
  }
}

class RecordingContext {
  static instances: RecordingContext[] = [];
  readonly log: Event[] = [];
  readonly destination = { node: 'destination' };
  state: 'running' | 'suspended' = 'running';
  currentTime = 2;
  resumes = 0;
  suspends = 0;
  private voices = 0;

  constructor() {
    RecordingContext.instances.push(this);
  }
  resume() {
    this.resumes++;
    // As in a browser, the state changes only once the promise settles.
    return Promise.resolve().then(() => {
      this.state = 'running';
    });
  }
  suspend() {
    this.suspends++;
    this.state = 'suspended';
    return Promise.resolve();
  }
  createOscillator() {
    const id = `osc${this.voices++}`;
    const log = this.log;
    const node = {
      id,
      type: '',
      frequency: new RecordingParam(log, `${id}.frequency`),
      connect: (target: { id?: string; node?: string }) =>
        log.push([`${id}.connect`, target.id ?? target.node]),
      start: (time: number) => log.push([`${id}.start`, time, node.type]),
      stop: (time: number) => log.push([`${id}.stop`, time]),
    };
    return node;
  }
  createGain() {
    const id = `gain${this.voices - 1}`;
    const log = this.log;
    return {
      id,
      gain: new RecordingParam(log, `${id}.gain`),
      connect: (target: { id?: string; node?: string }) =>
        log.push([`${id}.connect`, target.id ?? target.node]),
    };
  }
}

const round = (events: Event[]) =>
  events.map((event) =>
    event.map((part) => (typeof part === 'number' ? Math.round(part * 1e6) / 1e6 : part)),
  );

let vibrations: unknown[];

beforeEach(() => {
  vi.useFakeTimers();
  RecordingContext.instances = [];
  vibrations = [];
  SoundEngine.audioCtx = null;
  SoundEngine.isMuted = false;
  vi.stubGlobal('AudioContext', RecordingContext);
  Object.defineProperty(window.navigator, 'vibrate', {
    configurable: true,
    value: (pattern: unknown) => {
      vibrations.push(pattern);
      return true;
    },
  });
});

afterEach(() => {
  // A rest still pending finds its context gone and leaves it be.
  SoundEngine.audioCtx = null;
  vi.runOnlyPendingTimers();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  Reflect.deleteProperty(window.navigator, 'vibrate');
  SoundEngine.audioCtx = null;
  SoundEngine.isMuted = false;
});

function voice(
  i: number,
  type: string,
  frequency: Event[],
  gain: Event[],
  start: number,
  stop: number,
): Event[] {
  return [
    [`osc${i}.connect`, `gain${i}`],
    [`gain${i}.connect`, 'destination'],
    ...frequency.map(([op, ...args]) => [`osc${i}.frequency.${op}`, ...args] as Event),
    ...gain.map(([op, ...args]) => [`gain${i}.gain.${op}`, ...args] as Event),
    [`osc${i}.start`, start, type],
    [`osc${i}.stop`, stop],
  ];
}

describe('the three sounds', () => {
  it.each([
    {
      sound: 'click',
      play: () => SoundEngine.playClickSound(),
      score: voice(
        0,
        'square',
        [
          ['set', 880, 2],
          ['ramp', 1760, 2.05],
        ],
        [
          ['set', 0.12, 2],
          ['ramp', 0.001, 2.05],
        ],
        2,
        2.05,
      ),
      vibration: 15,
    },
    {
      sound: 'wobble',
      play: () => SoundEngine.playWobbleSound(),
      score: voice(
        0,
        'sine',
        [
          ['set', 320, 2],
          ['ramp', 440, 2.08],
          ['ramp', 260, 2.16],
        ],
        [
          ['set', 0.15, 2],
          ['ramp', 0.001, 2.18],
        ],
        2,
        2.18,
      ),
      vibration: 20,
    },
    {
      sound: 'fanfare',
      play: () => SoundEngine.playSuccessFanfare(),
      score: [523.25, 659.25, 783.99, 1046.5].flatMap((frequency, i) => {
        const start = 2 + 0.12 * i;
        return voice(
          i,
          'triangle',
          [['set', frequency, start]],
          [
            ['set', 0.18, start],
            ['ramp', 0.001, start + 0.25],
          ],
          start,
          start + 0.25,
        );
      }),
      vibration: [40, 60, 80, 150],
    },
  ])('$sound schedules its score and then vibrates', ({ play, score, vibration }) => {
    play();
    expect(RecordingContext.instances).toHaveLength(1);
    expect(round(RecordingContext.instances[0].log)).toEqual(round(score));
    expect(vibrations).toEqual([vibration]);
  });
});

describe('the shared context', () => {
  it('is created by the first sound and reused, resumed whenever it was suspended', () => {
    expect(SoundEngine.audioCtx).toBeNull();
    SoundEngine.playClickSound();
    const ctx = RecordingContext.instances[0];
    ctx.state = 'suspended';
    SoundEngine.playWobbleSound();
    SoundEngine.playClickSound();
    expect(RecordingContext.instances).toHaveLength(1);
    expect(ctx.resumes).toBe(2);
    expect(vibrations).toEqual([15, 20, 15]);
  });

  it('falls back to the prefixed constructor', () => {
    vi.stubGlobal('AudioContext', undefined);
    vi.stubGlobal('webkitAudioContext', RecordingContext);
    SoundEngine.playClickSound();
    expect(RecordingContext.instances).toHaveLength(1);
  });
});

describe('rest between sounds', () => {
  const last = () => RecordingContext.instances[0];

  it.each([
    { sound: 'click', play: () => SoundEngine.playClickSound(), lengthMs: 50 },
    { sound: 'wobble', play: () => SoundEngine.playWobbleSound(), lengthMs: 180 },
    { sound: 'fanfare', play: () => SoundEngine.playSuccessFanfare(), lengthMs: 610 },
  ])('the context is suspended a moment after the $sound ends, not before', ({ play, lengthMs }) => {
    play();
    vi.advanceTimersByTime(lengthMs + REST_AFTER_MS - 1);
    expect(last().suspends).toBe(0);
    vi.advanceTimersByTime(1);
    expect([last().suspends, last().state]).toEqual([1, 'suspended']);
    // Nothing more happens while nothing sounds.
    vi.advanceTimersByTime(60_000);
    expect(last().suspends).toBe(1);
  });

  it('a later short sound does not cut a longer one short, and each new sound postpones the rest', () => {
    SoundEngine.playSuccessFanfare();
    vi.advanceTimersByTime(100);
    SoundEngine.playClickSound();
    // The fanfare still sounds for 510 ms after the click's 50.
    vi.advanceTimersByTime(510 + REST_AFTER_MS - 1);
    expect(last().suspends).toBe(0);
    SoundEngine.playClickSound();
    vi.advanceTimersByTime(50 + REST_AFTER_MS - 1);
    expect(last().suspends).toBe(0);
    vi.advanceTimersByTime(1);
    expect(last().suspends).toBe(1);
  });

  it('the next sound resumes the rested context, which rests again after it', async () => {
    SoundEngine.playClickSound();
    vi.advanceTimersByTime(50 + REST_AFTER_MS);
    expect(last().state).toBe('suspended');
    SoundEngine.playWobbleSound();
    await Promise.resolve();
    expect([RecordingContext.instances.length, last().resumes, last().state]).toEqual([1, 1, 'running']);
    vi.advanceTimersByTime(180 + REST_AFTER_MS);
    expect([last().suspends, last().state]).toEqual([2, 'suspended']);
  });

  it('a context that refuses to suspend leaves the sounds unharmed', () => {
    SoundEngine.playClickSound();
    last().suspend = () => {
      throw new Error('cannot suspend');
    };
    expect(() => vi.advanceTimersByTime(50 + REST_AFTER_MS)).not.toThrow();
    SoundEngine.playClickSound();
    expect(last().log.filter(([op]) => String(op).endsWith('.start'))).toHaveLength(2);
  });
});

describe('silence', () => {
  it.each([
    { sound: 'click', play: () => SoundEngine.playClickSound() },
    { sound: 'wobble', play: () => SoundEngine.playWobbleSound() },
    { sound: 'fanfare', play: () => SoundEngine.playSuccessFanfare() },
  ])('muted, the $sound creates no context and does not vibrate', ({ play }) => {
    SoundEngine.isMuted = true;
    play();
    expect(SoundEngine.audioCtx).toBeNull();
    expect(RecordingContext.instances).toHaveLength(0);
    expect(vibrations).toEqual([]);
  });

  it('without Web Audio nothing sounds and nothing vibrates', () => {
    vi.stubGlobal('AudioContext', undefined);
    SoundEngine.playSuccessFanfare();
    expect(SoundEngine.audioCtx).toBeNull();
    expect(vibrations).toEqual([]);
  });

  it('a context that cannot be created leaves the caller unharmed', () => {
    vi.stubGlobal(
      'AudioContext',
      class {
        constructor() {
          throw new Error('too many contexts');
        }
      },
    );
    expect(() => SoundEngine.playClickSound()).not.toThrow();
    expect(vibrations).toEqual([]);
  });

  it.each([
    { sound: 'click', play: () => SoundEngine.playClickSound(), prefix: 'Audio playback error:' },
    { sound: 'wobble', play: () => SoundEngine.playWobbleSound(), prefix: 'Audio playback error:' },
    { sound: 'fanfare', play: () => SoundEngine.playSuccessFanfare(), prefix: 'Fanfare playback error:' },
  ])('a scheduling error in the $sound becomes a warning without vibration', ({ play, prefix }) => {
    const broken = new Error('node graph broken');
    vi.stubGlobal(
      'AudioContext',
      class extends RecordingContext {
        override createOscillator(): ReturnType<RecordingContext['createOscillator']> {
          throw broken;
        }
      },
    );
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(() => play()).not.toThrow();
    expect(warn).toHaveBeenCalledWith(prefix, broken);
    expect(vibrations).toEqual([]);
    warn.mockRestore();
  });

  it('a vibration that throws is swallowed and the sound still plays', () => {
    Object.defineProperty(window.navigator, 'vibrate', {
      configurable: true,
      value: () => {
        throw new Error('not allowed');
      },
    });
    expect(() => SoundEngine.playClickSound()).not.toThrow();
    expect(RecordingContext.instances[0].log.some(([op]) => op === 'osc0.start')).toBe(true);
  });
});
