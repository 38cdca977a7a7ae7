type AudioContextConstructor = new () => AudioContext;

interface AudioWindow {
  AudioContext?: AudioContextConstructor;
  webkitAudioContext?: AudioContextConstructor;
  navigator?: Navigator;
}

export type VibrationPattern = number | number[];

export interface SoundEngineShape {
  audioCtx: AudioContext | null;
  isMuted: boolean;
  initContext(): void;
  triggerHaptic(pattern?: VibrationPattern): void;
  playClickSound(): void;
  playWobbleSound(): void;
  playSuccessFanfare(): void;
}

/**
 * How long the context is kept running after the last sound has ended. A running context keeps the
 * audio thread busy even in silence, so it is suspended between sounds and resumed by the next one.
 */
export const REST_AFTER_MS = 1500;

function audioWindow(): AudioWindow | undefined {
  return typeof window === 'undefined' ? undefined : (window as unknown as AudioWindow);
}

// Exponential ramps cannot reach zero, so every voice fades to this instead.
const SILENT = 0.001;

const FANFARE_NOTES = [523.25, 659.25, 783.99, 1046.5];
const FANFARE_SPACING = 0.12;
const FANFARE_NOTE_LENGTH = 0.25;
const CLICK_LENGTH = 0.05;
const WOBBLE_LENGTH = 0.18;

// When the last scheduled sound ends (by the wall clock), and the timer that suspends the context then.
let quietAt = 0;
let restTimer: ReturnType<typeof setTimeout> | null = null;

/** Suspends the context once every sound scheduled so far has ended and a moment more has passed. */
function restAfter(ctx: AudioContext, seconds: number): void {
  const end = Date.now() + seconds * 1000;
  // Without a pending timer every earlier sound has long ended.
  quietAt = restTimer === null ? end : Math.max(quietAt, end);
  if (restTimer !== null) clearTimeout(restTimer);
  restTimer = setTimeout(
    () => {
      restTimer = null;
      // A context replaced or already suspended meanwhile is left as it is.
      if (SoundEngine.audioCtx !== ctx || ctx.state !== 'running') return;
      try {
        void Promise.resolve(ctx.suspend()).catch(() => undefined);
      } catch {
        // A context that cannot suspend keeps running; the next sound plays all the same.
      }
    },
    quietAt - Date.now() + REST_AFTER_MS,
  );
}

function voice(ctx: AudioContext, type: OscillatorType): { osc: OscillatorNode; gain: GainNode } {
  const osc = ctx.createOscillator();
  const gain = ctx.createGain();
  osc.type = type;
  osc.connect(gain);
  gain.connect(ctx.destination);
  return { osc, gain };
}

/**
 * The page's one synthesiser: short oscillator voices for clicks, stage changes and the final fanfare,
 * each paired with a vibration. Methods refer to the object by name so they can be passed as callbacks.
 */
export const SoundEngine: SoundEngineShape = {
  audioCtx: null,
  isMuted: false,

  initContext() {
    const win = audioWindow();
    if (!SoundEngine.audioCtx && win) {
      const Ctor = win.AudioContext ?? win.webkitAudioContext;
      try {
        if (Ctor) SoundEngine.audioCtx = new Ctor();
      } catch {
        // A refused context only means silence; the next sound tries again.
      }
    }
    const ctx = SoundEngine.audioCtx;
    // Browsers suspend contexts created before a user gesture; resuming is fire-and-forget.
    if (ctx && ctx.state === 'suspended') {
      try {
        void Promise.resolve(ctx.resume()).catch(() => undefined);
      } catch {
        // Still suspended: the sound is scheduled but unheard.
      }
    }
  },

  triggerHaptic(pattern: VibrationPattern = 25) {
    const nav = audioWindow()?.navigator;
    if (!nav || typeof nav.vibrate !== 'function') return;
    try {
      nav.vibrate(pattern);
    } catch {
      // Vibration is a nicety; a refusal is not worth reporting.
    }
  },

  playClickSound() {
    const ctx = startVoice();
    if (!ctx) return;
    try {
      const t = ctx.currentTime;
      const { osc, gain } = voice(ctx, 'square');
      osc.frequency.setValueAtTime(880, t);
      osc.frequency.exponentialRampToValueAtTime(1760, t + CLICK_LENGTH);
      gain.gain.setValueAtTime(0.12, t);
      gain.gain.exponentialRampToValueAtTime(SILENT, t + CLICK_LENGTH);
      osc.start(t);
      osc.stop(t + CLICK_LENGTH);
      restAfter(ctx, CLICK_LENGTH);
      SoundEngine.triggerHaptic(15);
    } catch (error) {
      console.warn('Audio playback error:', error);
    }
  },

  playWobbleSound() {
    const ctx = startVoice();
    if (!ctx) return;
    try {
      const t = ctx.currentTime;
      const { osc, gain } = voice(ctx, 'sine');
      osc.frequency.setValueAtTime(320, t);
      osc.frequency.exponentialRampToValueAtTime(440, t + 0.08);
      osc.frequency.exponentialRampToValueAtTime(260, t + 0.16);
      gain.gain.setValueAtTime(0.15, t);
      gain.gain.exponentialRampToValueAtTime(SILENT, t + WOBBLE_LENGTH);
      osc.start(t);
      osc.stop(t + WOBBLE_LENGTH);
      restAfter(ctx, WOBBLE_LENGTH);
      SoundEngine.triggerHaptic(20);
    } catch (error) {
      console.warn('Audio playback error:', error);
    }
  },

  playSuccessFanfare() {
    const ctx = startVoice();
    if (!ctx) return;
    try {
      const t = ctx.currentTime;
      FANFARE_NOTES.forEach((frequency, i) => {
        const start = t + FANFARE_SPACING * i;
        const { osc, gain } = voice(ctx, 'triangle');
        osc.frequency.setValueAtTime(frequency, start);
        gain.gain.setValueAtTime(0.18, start);
        gain.gain.exponentialRampToValueAtTime(SILENT, start + FANFARE_NOTE_LENGTH);
        osc.start(start);
        osc.stop(start + FANFARE_NOTE_LENGTH);
      });
      restAfter(ctx, FANFARE_SPACING * (FANFARE_NOTES.length - 1) + FANFARE_NOTE_LENGTH);
      SoundEngine.triggerHaptic([40, 60, 80, 150]);
    } catch (error) {
      console.warn('Fanfare playback error:', error);
    }
  },
};

/** Common preamble of every sound: nothing at all while muted or without Web Audio. */
function startVoice(): AudioContext | null {
  if (SoundEngine.isMuted) return null;
  SoundEngine.initContext();
  return SoundEngine.audioCtx;
}
