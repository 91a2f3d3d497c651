// The first text a page draws in each font size and weight costs the browser a font
// lookup (a round trip to the system's font service, about a millisecond each). The
// signed-in screens use a few dozen of them at once, which made their first frames
// slow. While the sign-in screen waits for the user, those lookups are done at idle
// time on hidden text, one weight per idle moment, and the text is removed again.

export const warmedWeights = Object.freeze([400, 500, 600, 700])
export const warmedSizes = Object.freeze(Array.from({ length: 19 }, (_, i) => 10 + i))

// Cyrillic, Latin and digits: the scripts of the screens' texts.
const SAMPLE = 'Яя Aa 09'

let started = false

export function warmFonts(doc = globalThis.document, page = globalThis) {
  if (started || !doc?.body) return
  started = true
  const later = page.requestIdleCallback
    ? (step) => page.requestIdleCallback(step, { timeout: 1500 })
    : (step) => page.setTimeout(step, 50)

  // Laid out (that is what loads the fonts) but never seen, heard or hit, and
  // kept from making the rest of the page lay out again.
  const box = doc.createElement('div')
  box.setAttribute('aria-hidden', 'true')
  box.className = 'font-warmup'
  box.style.cssText =
    'position:fixed;left:0;top:0;width:0;height:0;overflow:hidden;contain:strict;' +
    'visibility:hidden;pointer-events:none'
  doc.body.append(box)

  const weights = [...warmedWeights]
  const step = () => {
    const weight = weights.shift()
    if (weight === undefined) {
      box.remove()
      return
    }
    const row = doc.createElement('div')
    for (const size of warmedSizes) {
      const span = doc.createElement('span')
      span.style.cssText = `font-weight:${weight};font-size:${size}px;white-space:nowrap`
      span.textContent = SAMPLE
      row.append(span)
    }
    box.append(row)
    // Lays the text out now, inside this idle moment.
    void row.offsetWidth
    later(step)
  }
  later(step)
}
