export const MIN_ZOOM = 0.7
export const MAX_ZOOM = 1.7
const ZOOM_STEP = 0.1
export const BADGE_VISIBLE_MS = 1000

// Three decimals and back to a number, so that repeated steps never drift (1.6 + 0.1 is exactly 1.7).
function roundZoom(value: number): number {
  return Number(value.toFixed(3))
}

export function zoomIn(zoom: number): number {
  return zoom < MAX_ZOOM ? roundZoom(zoom + ZOOM_STEP) : zoom
}

export function zoomOut(zoom: number): number {
  return zoom > MIN_ZOOM ? roundZoom(zoom - ZOOM_STEP) : zoom
}

/** The zoom in per cent as a plain decimal (110 for 1.1, not 110.00000000000001). */
export function zoomPercent(zoom: number): number {
  return Number((zoom * 100).toFixed(1))
}

/** The step a key-down asks for, or null for keys the frame leaves alone. */
export function zoomKeyStep(event: KeyboardEvent): 'in' | 'out' | null {
  if (!event.ctrlKey && !event.metaKey) return null
  if (event.key === '=') return 'in'
  if (event.key === '-') return 'out'
  return null
}

export function applyBodyZoom(zoom: number): void {
  document.body.style.setProperty('zoom', String(zoom))
}

/**
 * Shows the zoom indicator and hides it 1,000 ms later. The timers are never cancelled: after several
 * changes in a row the first pending timer hides it.
 */
export function flashZoomBadge(): void {
  const badge = document.querySelector('.zoom')
  if (!badge) throw new Error('the zoom indicator is not in the page')
  badge.classList.add('visible')
  setTimeout(() => document.querySelector('.zoom')?.classList.remove('visible'), BADGE_VISIBLE_MS)
}
