// The main layout and everything under it load after the sign-in screen is up.
let pending = null

// One import for the page; a failed one (a dropped connection) may be tried again.
export function loadSignedInScreens() {
  pending ??= import('./layout/MessengerLayout.vue').catch((error) => {
    pending = null
    throw error
  })
  return pending
}

// Fetched after the first frame, when the page is idle, so the chunk is there by the
// time a sign-in succeeds and never competes with the first paint.
export function prefetchAfterFirstPaint(page = globalThis) {
  const load = () => loadSignedInScreens().catch(() => {})
  const idle = () =>
    typeof page.requestIdleCallback === 'function'
      ? page.requestIdleCallback(load, { timeout: 2000 })
      : load()
  if (typeof page.requestAnimationFrame === 'function')
    page.requestAnimationFrame(() => page.setTimeout(idle, 0))
  else page.setTimeout(idle, 200)
}
