// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { KeepAlive, defineComponent, h, nextTick, ref } from 'vue'
import EmojiPicker from './EmojiPicker.vue'
import { emojiPreferences, emojiSet, loadEmojiCatalogue } from './index.js'

let catalogue

beforeEach(async () => {
  catalogue = await loadEmojiCatalogue()
  emojiSet.value = 'noto_animated'
  emojiPreferences.messages = true
})

afterEach(() => {
  emojiSet.value = 'noto_animated'
  emojiPreferences.messages = true
})

async function mountPicker() {
  const wrapper = mount(EmojiPicker)
  await flushPromises()
  return wrapper
}

const cells = (wrapper) => wrapper.findAll('.emoji-picker-grid > button')
const recordOf = (id) => catalogue.emojis.find((emoji) => emoji.id === id)
const categoryIds = (id) => catalogue.categories.find((category) => category.id === id).emojis

async function searchFor(wrapper, text) {
  await wrapper.find('input.emoji-picker-search').setValue(text)
}

describe('EmojiPicker', () => {
  it('shows the people tab first, its cells painted from the Noto sheet', async () => {
    const wrapper = await mountPicker()
    expect(wrapper.find('section.emoji-picker').attributes('aria-label')).toBe('Выбор эмодзи')
    const tabs = wrapper.findAll('nav.emoji-picker-categories button')
    expect(tabs.map((tab) => tab.text())).toEqual([
      'Люди',
      'Природа',
      'Еда',
      'Активности',
      'Места',
      'Предметы',
      'Символы',
    ])
    expect(tabs[0].classes()).toContain('active')
    const shown = cells(wrapper)
    expect(shown).toHaveLength(529)
    const first = recordOf(categoryIds('people')[0])
    expect(shown[0].attributes('title')).toBe(`${first.name} ${first.glyph}`)
    expect(shown[0].attributes('aria-label')).toBe(`${first.name} ${first.glyph}`)
    const style = shown[24].find('.emoji-sprite').attributes('style')
    expect(style).toContain('url("/assets/emoji-sprites/noto-people.webp")')
    expect(style).toContain('background-size: 690px 690px')
    expect(style).toContain('background-position: -30px -30px')
  })

  it('switches category on a tab click', async () => {
    const wrapper = await mountPicker()
    await wrapper.find('nav button[title="Символы"]').trigger('click')
    expect(wrapper.find('nav button.active').text()).toBe('Символы')
    expect(cells(wrapper).map((cell) => cell.attributes('title'))).toEqual(
      categoryIds('symbols').map((id) => `${recordOf(id).name} ${recordOf(id).glyph}`),
    )
    const last = cells(wrapper).at(-1).find('.emoji-sprite').attributes('style')
    // 223 symbols on 15 × 15 cells: the last one sits at column 12 of row 14.
    expect(last).toContain('background-position: -360px -420px')
  })

  it('finds "fire" in name, id or keywords across categories, in catalogue order', async () => {
    const wrapper = await mountPicker()
    await searchFor(wrapper, '  FIRE ')
    expect(wrapper.find('nav.emoji-picker-categories').exists()).toBe(false)
    const expected = catalogue.emojis.filter((emoji) =>
      `${emoji.name} ${emoji.id} ${emoji.keywords.join(' ')}`.toLowerCase().includes('fire'),
    )
    const titles = cells(wrapper).map((cell) => cell.attributes('title'))
    expect(titles).toEqual(expected.map((emoji) => `${emoji.name} ${emoji.glyph}`))
    const categories = new Set(
      expected.map(
        (emoji) => catalogue.categories.find((entry) => entry.emojis.includes(emoji.id)).id,
      ),
    )
    expect(categories.size).toBeGreaterThan(2)
    expect(titles).toContain('Fire 🔥')
  })

  it('hides the tabs for spaces but keeps the current category', async () => {
    const wrapper = await mountPicker()
    await wrapper.find('nav button[title="Еда"]').trigger('click')
    await searchFor(wrapper, '   ')
    expect(wrapper.find('nav').exists()).toBe(false)
    expect(cells(wrapper)).toHaveLength(133)
  })

  it('says when nothing is found', async () => {
    const wrapper = await mountPicker()
    await searchFor(wrapper, 'qqqzzz')
    expect(cells(wrapper)).toHaveLength(0)
    expect(wrapper.find('p.emoji-picker-empty').text()).toBe('Ничего не найдено')
  })

  it('animates the cell under a mouse, not under a touch, and emits the glyph', async () => {
    const wrapper = await mountPicker()
    const cell = cells(wrapper)[0]
    const glyph = recordOf(categoryIds('people')[0]).glyph
    await cell.trigger('pointerenter', { pointerType: 'mouse' })
    expect(cell.find('.emoji-asset').exists()).toBe(true)
    expect(cell.find('.emoji-asset').attributes('style')).toContain('width: 30px')
    await cell.trigger('pointerleave')
    expect(cell.find('.emoji-asset').exists()).toBe(false)
    await cell.trigger('pointerenter', { pointerType: 'touch' })
    expect(cell.find('.emoji-asset').exists()).toBe(false)
    await cell.trigger('click')
    expect(wrapper.emitted('select')).toEqual([[glyph]])
  })

  it.each([
    ['noto', false],
    ['noto_animated', true],
  ])('with set %s a hovered cell animates: %s', async (set, animates) => {
    emojiSet.value = set
    const wrapper = await mountPicker()
    await cells(wrapper)[0].trigger('pointerenter', { pointerType: 'mouse' })
    expect(cells(wrapper)[0].find('.emoji-asset').exists()).toBe(animates)
    expect(cells(wrapper)[0].find('.emoji-sprite').exists()).toBe(!animates)
  })

  it('uses the Fluent sheets in "fluent", with glyphs for records without a picture', async () => {
    emojiSet.value = 'fluent'
    const wrapper = await mountPicker()
    const index = categoryIds('people').indexOf('family')
    const family = cells(wrapper)[index]
    expect(family.find('.emoji-sprite').exists()).toBe(false)
    expect(family.text()).toBe('👪')
    expect(cells(wrapper)[0].find('.emoji-sprite').attributes('style')).toContain(
      '/assets/emoji-sprites/fluent-people.webp',
    )
  })

  it('shows glyphs only in "system"', async () => {
    emojiSet.value = 'system'
    const wrapper = await mountPicker()
    expect(wrapper.find('.emoji-sprite').exists()).toBe(false)
    expect(cells(wrapper)[0].text()).toBe(recordOf(categoryIds('people')[0]).glyph)
  })

  it('forgets the hovered cell while kept alive but hidden, and keeps the search', async () => {
    const open = ref(true)
    const Host = defineComponent(
      () => () => h(KeepAlive, null, [open.value ? h(EmojiPicker) : null]),
    )
    const wrapper = mount(Host)
    await flushPromises()
    await wrapper.find('input').setValue('heart')
    await cells(wrapper)[0].trigger('pointerenter', { pointerType: 'mouse' })
    expect(wrapper.find('.emoji-asset').exists()).toBe(true)
    open.value = false
    await nextTick()
    open.value = true
    await nextTick()
    expect(wrapper.find('input').element.value).toBe('heart')
    expect(wrapper.find('.emoji-asset').exists()).toBe(false)
  })
})

describe('EmojiPicker without a catalogue', () => {
  it('shows an empty grid when the chunk fails to load', async () => {
    vi.resetModules()
    vi.doMock('./catalogue.js', () => ({
      loadEmojiCatalogue: () => Promise.reject(new Error('offline')),
    }))
    const { default: Picker } = await import('./EmojiPicker.vue')
    const wrapper = mount(Picker)
    await flushPromises()
    expect(cells(wrapper)).toHaveLength(0)
    expect(wrapper.find('p.emoji-picker-empty').text()).toBe('Ничего не найдено')
    vi.doUnmock('./catalogue.js')
  })
})
