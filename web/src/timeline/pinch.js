// Two-finger zoom on the picture viewer's canvas, from 1× to 7×.
const MIN_ZOOM = 1
const MAX_ZOOM = 7

const distance = ([a, b]) => Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY)

// The picture's current scale: the length of the first column of its transform.
function currentScale(picture) {
  const transform = getComputedStyle(picture).transform
  if (!transform || transform === 'none') return 1
  const matrix = new DOMMatrix(transform)
  return Math.hypot(matrix.a, matrix.b)
}

export function pinchedZoom(startScale, startDistance, nowDistance) {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, (startScale * nowDistance) / startDistance))
}

// Listens on `canvas` until the returned function is called.
export function pinchZoom(canvas, { picture, zoom }) {
  let start = null
  const onStart = (event) => {
    const image = picture()
    if (event.touches.length !== 2 || !image?.naturalWidth) return
    start = { distance: distance(event.touches), scale: currentScale(image) }
  }
  const onMove = (event) => {
    if (!start) return
    event.stopPropagation()
    if (event.touches.length === 2 && start.distance) {
      zoom(pinchedZoom(start.scale, start.distance, distance(event.touches)))
    }
  }
  const onEnd = () => (start = null)
  const listeners = { touchstart: onStart, touchmove: onMove, touchend: onEnd, touchcancel: onEnd }
  for (const [type, listener] of Object.entries(listeners)) {
    canvas.addEventListener(type, listener, { passive: true })
  }
  return () => {
    for (const [type, listener] of Object.entries(listeners)) {
      canvas.removeEventListener(type, listener)
    }
  }
}
