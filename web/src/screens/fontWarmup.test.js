// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { warmFonts, warmedStyles } from './fontWarmup.js'

const styleKey = (element) =>
  ['fontWeight', 'fontSize', 'fontStyle', 'fontFamily'].map((name) => element.style[name]).join('|')

describe('font warm-up', () => {
  it('lays out hidden text in every style at idle moments, then leaves nothing behind', async () => {
    document.documentElement.style.setProperty('--message-font-size', '18px')
    const idle = []
    const page = {
      requestIdleCallback: (step) => idle.push(step),
      getComputedStyle: (element) => getComputedStyle(element),
    }
    const done = warmFonts(document, page)
    // A second caller gets the same run.
    expect(warmFonts(document, page)).toBe(done)
    expect(idle).toHaveLength(1)

    const box = document.querySelector('.font-warmup')
    expect(box.getAttribute('aria-hidden')).toBe('true')
    expect(box.style.visibility).toBe('hidden')
    expect(box.style.position).toBe('fixed')
    expect(box.style.pointerEvents).toBe('none')

    const seen = new Set()
    let moments = 0
    let left = 10
    // An idle moment that runs out after two samples.
    const deadline = { timeRemaining: () => (left -= 3) }
    while (idle.length) {
      moments += 1
      left = 10
      idle.shift()(deadline)
      for (const span of box.querySelectorAll('span')) seen.add(styleKey(span))
    }
    await done

    const expected = warmedStyles(18).map((style) => {
      const element = document.createElement('span')
      element.style.cssText = style
      return styleKey(element)
    })
    expect([...seen].sort()).toEqual([...new Set(expected)].sort())
    // The message size was read: italics at 18 px, code a little smaller.
    const sizes = (style) =>
      [...seen].filter((key) => key.split('|')[2] === style || key.includes(style))
    expect(sizes('italic').map((key) => key.split('|')[1])).toEqual(['18px', '18px'])
    expect(sizes('monospace').map((key) => key.split('|')[1])).toEqual(['16.56px', '16.56px'])
    expect(moments).toBeGreaterThan(expected.length / 3)
    expect(document.querySelector('.font-warmup')).toBeNull()
  })
})
