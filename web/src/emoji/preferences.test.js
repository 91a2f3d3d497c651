// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { loadEmojiPreferences } from './preferences.js'

const KEY = 'zelta.emojiPreferences'
const defaults = { messages: true, reactions: true, large: true, loop: false }

const storageWith = (text) => ({ getItem: (key) => (key === KEY ? text : null) })

afterEach(() => {
  vi.unstubAllGlobals()
  localStorage.clear()
})

describe('emoji preferences storage', () => {
  it.each([
    ['nothing stored', storageWith(null), defaults],
    [
      'a text where a boolean belongs',
      storageWith('{"messages":"no","loop":true}'),
      { ...defaults, loop: true },
    ],
    [
      'every field stored',
      storageWith('{"messages":false,"reactions":false,"large":false,"loop":true}'),
      { messages: false, reactions: false, large: false, loop: true },
    ],
    ['broken JSON', storageWith('{"loop": tru'), defaults],
    ['JSON that is no record', storageWith('[true]'), defaults],
    ['JSON null', storageWith('null'), defaults],
    [
      'storage that throws',
      {
        getItem() {
          throw new Error('denied')
        },
      },
      defaults,
    ],
  ])('%s', (_, storage, expected) => {
    expect(loadEmojiPreferences(storage)).toEqual(expected)
  })

  it('defaults to no animation when reduced motion is asked for', () => {
    vi.stubGlobal('matchMedia', (query) => ({
      matches: query === '(prefers-reduced-motion: reduce)',
    }))
    expect(loadEmojiPreferences(storageWith('{"reactions":true}'))).toEqual({
      ...defaults,
      messages: false,
      reactions: true,
    })
  })

  it('reads the stored record at start and writes every change back', async () => {
    localStorage.setItem(KEY, '{"loop":true,"large":"yes"}')
    vi.resetModules()
    const { emojiPreferences } = await import('./preferences.js')
    expect({ ...emojiPreferences }).toEqual({ ...defaults, loop: true })
    emojiPreferences.reactions = false
    expect(localStorage.getItem(KEY)).toBe(
      '{"messages":true,"reactions":false,"large":true,"loop":true}',
    )
  })

  it('starts with the defaults and keeps working where the page refuses site storage', async () => {
    // Browsers that block site data throw on reading `localStorage` itself.
    vi.stubGlobal('localStorage', undefined)
    Object.defineProperty(globalThis, 'localStorage', {
      configurable: true,
      get() {
        throw new DOMException('denied', 'SecurityError')
      },
    })
    vi.resetModules()
    const { emojiPreferences } = await import('./preferences.js')
    expect({ ...emojiPreferences }).toEqual(defaults)
    emojiPreferences.loop = true
    expect(emojiPreferences.loop).toBe(true)
  })
})
