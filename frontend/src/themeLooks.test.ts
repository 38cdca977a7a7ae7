import { describe, expect, it } from 'vitest';
import { letteringShadow, withAlpha, type ThemeLook } from './themeLooks';

const look = (drop: ThemeLook['drop'], glow: ThemeLook['glow']): ThemeLook => ({
  fill: '#ffffff',
  outline: { colour: '#000000', widthPx: 2 },
  drop,
  glow,
  stage: { colour: '#000000', border: '#ffffff', borderAlpha: 1 },
});

describe('withAlpha', () => {
  it.each([
    ['#155dfc', 0.7, 'rgb(21 93 252 / 0.7)'],
    ['#00FFff', 0.5, 'rgb(0 255 255 / 0.5)'],
    ['#000000', 0, 'rgb(0 0 0 / 0)'],
  ] as const)('%s at %d is %s', (hex, alpha, css) => {
    expect(withAlpha(hex, alpha)).toBe(css);
  });
});

describe('letteringShadow', () => {
  const none = { colour: '#00ffff', blurPx: 0, alpha: 0.5 };
  const glow = { colour: '#00ffff', blurPx: 10, alpha: 0.5 };
  it.each([
    {
      case: 'a drop alone',
      look: look({ colour: '#1d2c5e', offsetPx: 3 }, none),
      dropPx: 3,
      css: '0 3px #1d2c5e',
    },
    {
      case: 'a thinner drop',
      look: look({ colour: '#1d2c5e', offsetPx: 3 }, none),
      dropPx: 2,
      css: '0 2px #1d2c5e',
    },
    {
      case: 'a glow alone',
      look: look({ colour: '#000000', offsetPx: 0 }, glow),
      dropPx: 0,
      css: '0 0 10px rgb(0 255 255 / 0.5)',
    },
    {
      case: 'a drop under a glow',
      look: look({ colour: '#450a0a', offsetPx: 2 }, glow),
      dropPx: 2,
      css: '0 2px #450a0a, 0 0 10px rgb(0 255 255 / 0.5)',
    },
    {
      case: 'a transparent glow',
      look: look({ colour: '#000000', offsetPx: 0 }, { ...glow, alpha: 0 }),
      dropPx: 0,
      css: 'none',
    },
    { case: 'nothing', look: look({ colour: '#000000', offsetPx: 0 }, none), dropPx: 0, css: 'none' },
  ])('$case', ({ look, dropPx, css }) => {
    expect(letteringShadow(look, dropPx)).toBe(css);
  });
});
