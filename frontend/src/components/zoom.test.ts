import { afterEach, describe, expect, it, vi } from 'vitest'
import { flashZoomBadge, MAX_ZOOM, MIN_ZOOM, zoomIn, zoomKeyStep, zoomOut, zoomPercent } from './zoom'

function levels(from: number, step: (z: number) => number): number[] {
  const seen = [from]
  for (let i = 0; i < 20; i++) seen.push(step(seen[seen.length - 1]))
  return [...new Set(seen)]
}

describe('zoom steps', () => {
  it('reaches exactly 1.7 from 1.6 and stops there', () => {
    expect(zoomIn(1.6)).toBe(1.7)
    expect(zoomIn(MAX_ZOOM)).toBe(MAX_ZOOM)
    expect(zoomOut(MIN_ZOOM)).toBe(MIN_ZOOM)
  })

  it('has eleven levels from 0.7 to 1.7, each shown as a whole percentage', () => {
    const up = levels(MIN_ZOOM, zoomIn)
    expect(up).toEqual([0.7, 0.8, 0.9, 1, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7])
    expect(levels(MAX_ZOOM, zoomOut)).toEqual([...up].reverse())
    expect(up.map(zoomPercent)).toEqual([70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170])
  })

  it.each([
    [{ ctrlKey: true, key: '=' }, 'in'],
    [{ metaKey: true, key: '-' }, 'out'],
    [{ ctrlKey: true, shiftKey: true, key: '+' }, null],
    [{ key: '=' }, null],
    [{ ctrlKey: true, key: 'a' }, null],
  ])('key %o gives %s', (init, step) => {
    expect(zoomKeyStep(new KeyboardEvent('keydown', init))).toBe(step)
  })
})

describe('zoom indicator', () => {
  afterEach(() => {
    vi.useRealTimers()
    document.body.innerHTML = ''
  })

  it('goes 1,000 ms after the first of several changes (timers are never cancelled)', () => {
    vi.useFakeTimers()
    document.body.innerHTML = '<div class="zoom"></div>'
    const badge = document.querySelector('.zoom')!
    flashZoomBadge()
    vi.advanceTimersByTime(800)
    flashZoomBadge()
    expect(badge.classList.contains('visible')).toBe(true)
    vi.advanceTimersByTime(200)
    expect(badge.classList.contains('visible')).toBe(false)
    flashZoomBadge()
    expect(badge.classList.contains('visible')).toBe(true)
  })

  it('throws when the indicator is not in the page', () => {
    expect(() => flashZoomBadge()).toThrow()
  })
})
