// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { warmFonts, warmedSizes, warmedWeights } from './fontWarmup.js'

describe('font warm-up', () => {
  it('lays out hidden text one weight per idle moment, then leaves nothing behind', () => {
    const idle = []
    const page = { requestIdleCallback: (step) => idle.push(step) }
    warmFonts(document, page)
    // A second screen mounting starts nothing more.
    warmFonts(document, page)
    expect(idle).toHaveLength(1)

    const box = document.querySelector('.font-warmup')
    expect(box.getAttribute('aria-hidden')).toBe('true')
    expect(box.style.visibility).toBe('hidden')
    expect(box.style.position).toBe('fixed')
    expect(box.style.pointerEvents).toBe('none')

    const seen = []
    while (idle.length) {
      idle.shift()()
      for (const span of box.querySelectorAll('span'))
        seen.push(`${span.style.fontWeight} ${span.style.fontSize}`)
    }
    const expected = warmedWeights.flatMap((weight) =>
      warmedSizes.map((size) => `${weight} ${size}px`),
    )
    expect([...new Set(seen)].sort()).toEqual([...expected].sort())
    expect(document.querySelector('.font-warmup')).toBeNull()
  })
})
