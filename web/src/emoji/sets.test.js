import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

// Each test starts from a fresh module: the preloading set is module state.
async function freshSets() {
  vi.resetModules()
  return import('./sets.js')
}

// Stands in for the browser's detached picture; the test decides when it loads.
class FakePicture {
  static made = []
  constructor() {
    FakePicture.made.push(this)
  }
  finish(ok = true) {
    ;(ok ? this.onload : this.onerror)()
  }
}

const requested = () => FakePicture.made.map((picture) => picture.src)

beforeEach(() => {
  vi.useFakeTimers()
  FakePicture.made = []
  vi.stubGlobal('Image', FakePicture)
})

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

// Runs the idle wait and finishes whatever picture is in flight, until nothing more is asked.
function drain() {
  for (let guard = 0; guard < 20; guard++) {
    vi.advanceTimersByTime(100)
    const last = FakePicture.made.at(-1)
    if (!last || last.done) return
    last.done = true
    last.finish(FakePicture.made.length % 2 === 0)
  }
}

const sheets = (set) =>
  ['people', 'nature', 'foods', 'activity', 'places', 'objects', 'symbols'].map(
    (id) => `/assets/emoji-sprites/${set}-${id}.webp`,
  )

describe('setEmojiSet', () => {
  it.each([
    ['noto', 'noto'],
    ['fluent', 'fluent'],
    ['system', 'system'],
    ['noto_animated', 'noto_animated'],
    ['apple', 'noto_animated'],
    ['', 'noto_animated'],
    [undefined, 'noto_animated'],
    [null, 'noto_animated'],
    ['toString', 'noto_animated'],
    ['__proto__', 'noto_animated'],
    [['noto'], 'noto_animated'],
    [42, 'noto_animated'],
  ])('%j gives %s', async (key, expected) => {
    const { emojiSet, setEmojiSet } = await freshSets()
    setEmojiSet(key)
    expect(emojiSet.value).toBe(expected)
  })
})

describe('preloadEmojiSprites', () => {
  it('loads the seven sheets one at a time with low priority, past failures', async () => {
    const { setEmojiSet } = await freshSets()
    setEmojiSet('noto_animated')
    expect(requested()).toEqual([])
    vi.advanceTimersByTime(100)
    expect(requested()).toEqual(sheets('noto').slice(0, 1))
    expect(FakePicture.made[0].fetchPriority).toBe('low')
    // Nothing more while the first sheet is in flight.
    vi.advanceTimersByTime(1000)
    expect(requested()).toHaveLength(1)
    drain()
    expect(requested()).toEqual(sheets('noto'))
  })

  it('waits for idle time when the page offers it', async () => {
    const idle = []
    vi.stubGlobal('requestIdleCallback', (callback) => idle.push(callback))
    const { preloadEmojiSprites } = await freshSets()
    preloadEmojiSprites('fluent')
    vi.advanceTimersByTime(1000)
    expect(requested()).toEqual([])
    idle.shift()()
    expect(requested()).toEqual(sheets('fluent').slice(0, 1))
  })

  it('does not start again for "noto" after "noto_animated"', async () => {
    const { setEmojiSet } = await freshSets()
    setEmojiSet('noto_animated')
    drain()
    setEmojiSet('noto')
    drain()
    expect(requested()).toEqual(sheets('noto'))
  })

  it('switching sets mid-way stops the old run after the sheet in flight', async () => {
    const { setEmojiSet } = await freshSets()
    setEmojiSet('noto')
    vi.advanceTimersByTime(100)
    const inFlight = FakePicture.made[0]
    setEmojiSet('fluent')
    vi.advanceTimersByTime(100)
    inFlight.finish()
    drain()
    expect(requested()).toEqual([sheets('noto')[0], ...sheets('fluent')])
  })

  it('an old run stays stopped when its set comes back', async () => {
    const { setEmojiSet } = await freshSets()
    setEmojiSet('noto')
    vi.advanceTimersByTime(100)
    const oldInFlight = FakePicture.made[0]
    setEmojiSet('fluent')
    setEmojiSet('noto')
    vi.advanceTimersByTime(100)
    expect(requested()).toEqual([sheets('noto')[0], sheets('noto')[0]])
    // The old run's sheet finishing asks for nothing: the new run's sheet is still in flight.
    oldInFlight.done = true
    oldInFlight.finish()
    vi.advanceTimersByTime(1000)
    expect(requested()).toHaveLength(2)
    drain()
    expect(requested()).toEqual([sheets('noto')[0], ...sheets('noto')])
  })

  it('"system" stops a running preload and loads nothing', async () => {
    const { setEmojiSet } = await freshSets()
    setEmojiSet('fluent')
    vi.advanceTimersByTime(100)
    setEmojiSet('system')
    FakePicture.made[0].finish()
    drain()
    expect(requested()).toEqual(sheets('fluent').slice(0, 1))
  })
})
