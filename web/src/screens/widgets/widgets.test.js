// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { formatSize } from './formatSize.js'
import UiAvatar from './UiAvatar.vue'
import UiButton from './UiButton.vue'
import LogoMark from './LogoMark.vue'
import * as icons from '../icons/index.js'

const kit = { global: { plugins: [ElementPlus] } }

describe('formatSize', () => {
  it.each([
    [0, '0 Б'],
    [1536, '1,5 Кб'],
    [1075, '1 Кб'],
    [1048575, '1\u00a0024 Кб'],
    [1048576, '1 Мб'],
    [1073741824, '1 Гб'],
    [5 * 1024 ** 4, '5\u00a0120 Гб'],
    [-1, 'Размер неизвестен'],
    [NaN, 'Размер неизвестен'],
    [Infinity, 'Размер неизвестен'],
    ['1536', 'Размер неизвестен'],
    [undefined, 'Размер неизвестен'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text)
  })
})

describe('UiAvatar', () => {
  it.each([
    [{ label: '  an  ' }, 'AN'],
    [{ label: '' }, 'Z'],
    [{ label: '   ' }, 'Z'],
    [{ label: 'Мария', fallback: 'МА' }, 'МА'],
    [{ label: 'ёж' }, 'ЁЖ'],
  ])('with %o shows %s', (props, letters) => {
    const avatar = mount(UiAvatar, { ...kit, props })
    expect(avatar.classes()).toContain('ui-avatar')
    expect(avatar.find('img').exists()).toBe(false)
    expect(avatar.text()).toBe(letters)
  })

  it('takes the label as alternative text when alt is empty', () => {
    const avatar = mount(UiAvatar, { ...kit, props: { label: 'Анна', src: 'blob:one' } })
    expect(avatar.get('img').attributes('alt')).toBe('Анна')
  })

  it('falls back to letters when the picture fails and retries with a new address', async () => {
    const avatar = mount(UiAvatar, { ...kit, props: { label: 'Анна', src: 'blob:broken' } })
    await avatar.get('img').trigger('error')
    expect(avatar.find('img').exists()).toBe(false)
    expect(avatar.text()).toBe('АН')
    await avatar.setProps({ src: 'blob:fresh' })
    expect(avatar.get('img').attributes('src')).toBe('blob:fresh')
  })

  it('shows a name as text, never as markup', () => {
    const avatar = mount(UiAvatar, { ...kit, props: { label: '<b>x</b>' } })
    expect(avatar.find('b').exists()).toBe(false)
    expect(avatar.text()).toBe('<B')
  })
})

describe('UiButton', () => {
  it.each([
    ['default', false],
    ['primary', true],
    ['danger', false],
  ])('variant %s is primary: %s', (variant, primary) => {
    const button = mount(UiButton, { ...kit, props: { variant }, slots: { default: 'Войти' } })
    expect(button.classes()).toContain('ui-button')
    expect(button.classes().includes('el-button--primary')).toBe(primary)
    expect(button.text()).toBe('Войти')
  })

  it('ignores clicks while loading', async () => {
    const button = mount(UiButton, {
      ...kit,
      props: { loading: true },
      attrs: { onClick: () => {} },
    })
    expect(button.attributes('disabled')).toBeDefined()
    expect(button.find('.is-loading, .el-icon').exists()).toBe(true)
  })
})

describe('icons', () => {
  it.each([
    ['RequestsIcon', '0 0 24 24'],
    ['FeedIcon', '0 0 20 20'],
    ['ContactsIcon', '0 0 20 20'],
    ['GroupIcon', '0 0 20 20'],
    ['ChannelIcon', '0 0 28 28'],
  ])('%s draws in the text colour in a %s box', (name, box) => {
    const svg = mount(icons[name]).get('svg')
    expect(svg.attributes()).toMatchObject({
      viewBox: box,
      width: '32',
      height: '32',
      fill: 'currentColor',
      'aria-hidden': 'true',
    })
    expect(svg.findAll('path').length).toBeGreaterThan(0)
  })

  it('draws the logo mark in the text colour, hidden from assistive technology', () => {
    const svg = mount(LogoMark).get('svg')
    expect(svg.attributes()).toMatchObject({
      viewBox: '0 0 500 500',
      fill: 'currentColor',
      'aria-hidden': 'true',
    })
  })
})
