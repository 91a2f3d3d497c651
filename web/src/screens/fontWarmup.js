// The first text a page draws in each font, size and weight costs the browser a font
// lookup (a round trip to the system's font service, about a millisecond each). The
// signed-in screens and the timeline use a few dozen of them at once, which made their
// first frames slow. Right after the start, those lookups are done at idle time on
// hidden text, a few at a time, and the text is removed again.

export const warmedWeights = Object.freeze([400, 500, 600, 700])
export const warmedSizes = Object.freeze(Array.from({ length: 19 }, (_, i) => 10 + i))

// Cyrillic, Latin and digits: the scripts of the screens' texts.
const SAMPLE = 'Яя Aa 09'
const MONOSPACE = 'ui-monospace, SFMono-Regular, Menlo, Consolas, monospace'

// Every style a sample is drawn in. Message texts also use italics, code (a little
// smaller) and small print (a link card's address, one step smaller), at the message
// text size.
export function warmedStyles(messageSize = 15) {
  const styles = warmedWeights.flatMap((weight) =>
    warmedSizes.map((size) => `font-weight:${weight};font-size:${size}px`),
  )
  for (const weight of [400, 700]) {
    styles.push(`font-weight:${weight};font-size:${messageSize}px;font-style:italic`)
    styles.push(`font-weight:${weight};font-size:${messageSize * 0.92}px;font-family:${MONOSPACE}`)
  }
  styles.push(`font-size:${messageSize / 1.2}px`)
  return styles
}

const messageSizeOf = (doc, page) => {
  const value = page.getComputedStyle?.(doc.documentElement).getPropertyValue('--message-font-size')
  return Number.parseFloat(value) || 15
}

let warming = null

// Resolves once every sample has been laid out and removed.
export function warmFonts(doc = globalThis.document, page = globalThis) {
  if (warming) return warming
  if (!doc?.body) return Promise.resolve()
  warming = new Promise((resolve) => {
    const later = page.requestIdleCallback
      ? (step) => page.requestIdleCallback(step, { timeout: 1500 })
      : (step) => page.setTimeout(() => step(null), 50)

    // Laid out (that is what loads the fonts) but never seen, heard or hit, and
    // kept from making the rest of the page lay out again.
    const box = doc.createElement('div')
    box.setAttribute('aria-hidden', 'true')
    box.className = 'font-warmup'
    box.style.cssText =
      'position:fixed;left:0;top:0;width:0;height:0;overflow:hidden;contain:strict;' +
      'visibility:hidden;pointer-events:none'
    doc.body.append(box)

    const styles = warmedStyles(messageSizeOf(doc, page))
    const step = (deadline) => {
      // At least one sample per idle moment, more while the moment lasts (a few
      // where the page cannot tell how long it is).
      let drawn = 0
      do {
        const span = doc.createElement('span')
        span.style.cssText = `${styles.shift()};white-space:nowrap`
        span.textContent = SAMPLE
        box.append(span)
        // Lays the text out now, inside this idle moment.
        void span.offsetWidth
        drawn += 1
      } while (styles.length && (deadline ? deadline.timeRemaining() > 4 : drawn < 4))
      if (styles.length) return later(step)
      box.remove()
      resolve()
    }
    later(step)
  })
  return warming
}
