// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import EmojiImage from './EmojiImage.vue'
import { emojiAnimationDurations, emojiPreferences, emojiSet } from './index.js'

const fireHeart = {
  glyph: '❤️‍🔥',
  name: 'Heart on Fire',
  image: '/assets/fluent-emoji/heart_on_fire.webp',
}
const star = { glyph: '⭐', name: 'Star', image: '/assets/fluent-emoji/star.webp' }
const family = { glyph: '👪', name: 'Family', image: null }
const outside = { glyph: '🫨', name: '🫨', image: '' }

// The observer is the browser's; the tests decide what is on screen.
class FakeObserver {
  static all = []
  constructor(callback) {
    this.callback = callback
    this.disconnected = false
    FakeObserver.all.push(this)
  }
  observe(element) {
    this.element = element
  }
  disconnect() {
    this.disconnected = true
  }
  report(isIntersecting) {
    this.callback([{ isIntersecting, target: this.element }])
  }
}

const savedDurations = { ...emojiAnimationDurations }
const savedPreferences = { ...emojiPreferences }

beforeEach(() => {
  vi.useFakeTimers()
  FakeObserver.all = []
  vi.stubGlobal('IntersectionObserver', FakeObserver)
  for (const code of Object.keys(emojiAnimationDurations)) delete emojiAnimationDurations[code]
  emojiAnimationDurations['2764_200d_1f525'] = 900
  emojiSet.value = 'noto_animated'
  Object.assign(emojiPreferences, { messages: true, reactions: true, large: true, loop: false })
})

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  for (const code of Object.keys(emojiAnimationDurations)) delete emojiAnimationDurations[code]
  Object.assign(emojiAnimationDurations, savedDurations)
  Object.assign(emojiPreferences, savedPreferences)
  emojiSet.value = 'noto_animated'
})

async function mountShown(props) {
  const wrapper = mount(EmojiImage, { props })
  FakeObserver.all.at(-1).report(true)
  await nextTick()
  return wrapper
}

const src = (wrapper) => wrapper.find('img').attributes('src')

async function loadPicture(wrapper) {
  await wrapper.find('img').trigger('load')
}

describe('EmojiImage picture', () => {
  it.each([
    ['noto_animated', fireHeart, {}, '/assets/noto/2764_200d_1f525-a.webp'],
    ['noto_animated', star, {}, '/assets/noto/2b50.webp'],
    ['noto_animated', fireHeart, { messages: false }, '/assets/noto/2764_200d_1f525.webp'],
    ['noto', fireHeart, {}, '/assets/noto/2764_200d_1f525.webp'],
    ['fluent', fireHeart, {}, '/assets/fluent-emoji/heart_on_fire.webp'],
    ['fluent', family, {}, null],
    ['fluent', outside, {}, null],
    ['system', fireHeart, {}, null],
    ['noto', outside, {}, '/assets/noto/1fae8.webp'],
  ])('set %s, %s, preferences %j', async (set, emoji, preferences, expected) => {
    emojiSet.value = set
    Object.assign(emojiPreferences, preferences)
    const wrapper = await mountShown({ emoji })
    const img = wrapper.find('img')
    if (expected === null) {
      expect(img.exists()).toBe(false)
      expect(wrapper.text()).toBe(emoji.glyph)
    } else {
      expect(img.attributes()).toMatchObject({
        src: expected,
        alt: emoji.glyph,
        title: emoji.name,
        loading: 'lazy',
      })
    }
  })

  it('animates a reaction by the reactions preference, not the messages one', async () => {
    Object.assign(emojiPreferences, { messages: false, reactions: true })
    expect(src(await mountShown({ emoji: fireHeart, reaction: true }))).toMatch(/-a\.webp$/)
    Object.assign(emojiPreferences, { messages: true, reactions: false })
    expect(src(await mountShown({ emoji: fireHeart, reaction: true }))).not.toMatch(/-a\.webp$/)
  })

  it('animates in hover mode only while the pointer is inside', async () => {
    const wrapper = await mountShown({ emoji: fireHeart, hover: true })
    expect(src(wrapper)).toBe('/assets/noto/2764_200d_1f525.webp')
    await wrapper.trigger('pointerenter')
    expect(src(wrapper)).toBe('/assets/noto/2764_200d_1f525-a.webp')
    await wrapper.trigger('pointerleave')
    expect(src(wrapper)).toBe('/assets/noto/2764_200d_1f525.webp')
  })

  it('animates only while on screen, and counts as visible without an observer', async () => {
    const wrapper = mount(EmojiImage, { props: { emoji: fireHeart } })
    const observer = FakeObserver.all.at(-1)
    expect(observer.element).toBe(wrapper.element)
    expect(src(wrapper)).toBe('/assets/noto/2764_200d_1f525.webp')
    observer.report(true)
    await nextTick()
    expect(src(wrapper)).toBe('/assets/noto/2764_200d_1f525-a.webp')
    observer.report(false)
    await nextTick()
    expect(src(wrapper)).toBe('/assets/noto/2764_200d_1f525.webp')
    wrapper.unmount()
    expect(observer.disconnected).toBe(true)

    vi.stubGlobal('IntersectionObserver', undefined)
    const unobserved = mount(EmojiImage, { props: { emoji: fireHeart } })
    await nextTick()
    expect(src(unobserved)).toMatch(/-a\.webp$/)
  })

  it('sets width, height and font size from size', () => {
    const wrapper = mount(EmojiImage, { props: { emoji: star, size: 30 } })
    expect(wrapper.classes()).toContain('emoji-asset')
    expect(wrapper.attributes('style')).toContain('width: 30px')
    expect(wrapper.attributes('style')).toContain('height: 30px')
    expect(wrapper.attributes('style')).toContain('font-size: 30px')
  })

  it('shows the glyph after a failed picture and tries again at the next address', async () => {
    const wrapper = await mountShown({ emoji: fireHeart })
    await wrapper.find('img').trigger('error')
    expect(wrapper.find('img').exists()).toBe(false)
    expect(wrapper.text()).toBe(fireHeart.glyph)
    emojiSet.value = 'noto'
    await nextTick()
    expect(src(wrapper)).toBe('/assets/noto/2764_200d_1f525.webp')
  })
})

describe('EmojiImage play time', () => {
  it('plays 900 ms from the load, then shows the still; a click plays it again', async () => {
    const wrapper = await mountShown({ emoji: fireHeart })
    vi.advanceTimersByTime(5000)
    await nextTick()
    // Not loaded yet: the play time has not started.
    expect(src(wrapper)).toMatch(/-a\.webp$/)
    await loadPicture(wrapper)
    vi.advanceTimersByTime(899)
    await nextTick()
    expect(src(wrapper)).toMatch(/-a\.webp$/)
    vi.advanceTimersByTime(1)
    await nextTick()
    expect(src(wrapper)).toBe('/assets/noto/2764_200d_1f525.webp')
    // The still picture's own load starts no timer.
    await loadPicture(wrapper)
    await wrapper.trigger('click')
    expect(src(wrapper)).toMatch(/-a\.webp$/)
    await loadPicture(wrapper)
    vi.advanceTimersByTime(900)
    await nextTick()
    expect(src(wrapper)).toBe('/assets/noto/2764_200d_1f525.webp')
  })

  it('keeps running with loop on, and runs a full play time when loop is turned off', async () => {
    const wrapper = await mountShown({ emoji: fireHeart })
    await loadPicture(wrapper)
    vi.advanceTimersByTime(600)
    emojiPreferences.loop = true
    await nextTick()
    vi.advanceTimersByTime(5000)
    await nextTick()
    expect(src(wrapper)).toMatch(/-a\.webp$/)
    emojiPreferences.loop = false
    await nextTick()
    vi.advanceTimersByTime(899)
    await nextTick()
    expect(src(wrapper)).toMatch(/-a\.webp$/)
    vi.advanceTimersByTime(1)
    await nextTick()
    expect(src(wrapper)).not.toMatch(/-a\.webp$/)
  })

  it('starts again after scrolling away and back', async () => {
    const wrapper = await mountShown({ emoji: fireHeart })
    await loadPicture(wrapper)
    vi.advanceTimersByTime(900)
    await nextTick()
    expect(src(wrapper)).not.toMatch(/-a\.webp$/)
    const observer = FakeObserver.all.at(-1)
    observer.report(false)
    await nextTick()
    observer.report(true)
    await nextTick()
    expect(src(wrapper)).toMatch(/-a\.webp$/)
  })

  it('never asks for an animated picture of a code without a play time', async () => {
    const wrapper = await mountShown({ emoji: star, hover: true })
    await wrapper.trigger('pointerenter')
    await wrapper.trigger('click')
    expect(src(wrapper)).toBe('/assets/noto/2b50.webp')
  })
})
