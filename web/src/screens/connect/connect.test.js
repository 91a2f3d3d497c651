// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { viewStore } from '../testStore.js'
import ConnectScreen from './ConnectScreen.vue'
import { lockAndroidZoom } from '../startup.js'

let wrapper
afterEach(() => wrapper?.unmount())

function screen(members = {}) {
  const vm = viewStore({ spy: ['connect', 'authenticate', 'selectSavedProfile'], ...members })
  wrapper = mount(ConnectScreen, {
    props: { vm },
    global: { plugins: [ElementPlus] },
    attachTo: document.body,
  })
  return vm
}
const tick = () => wrapper.vm.$nextTick()
const dialog = () => document.body.querySelector('.sign-in-dialog')

describe('sign-in card and brand', () => {
  it('shows the built-in brand with no brand at all', () => {
    screen({ brand: {} })
    expect(wrapper.find('.connect-brand .brand-mark svg').exists()).toBe(true)
    expect(wrapper.get('h1').text()).toBe('Kвиллет')
    expect(wrapper.get('.connect-brand p').text()).toBe('Ваше пространство для общения')
    expect(wrapper.find('.connect-support').exists()).toBe(false)
    const legal = wrapper.findAll('.connect-legal')
    expect(legal).toHaveLength(2)
    expect(legal.every((p) => p.element.style.display === 'none')).toBe(true)
    expect(wrapper.get('.connect-hint').text()).toBe(
      'Подключитесь к вашему серверу, чтобы продолжить',
    )
  })

  it.each([
    ['privacy only', { privacy: 'https://x.test/p' }, [true, false]],
    ['both', { privacy: 'https://x.test/p', terms: 'https://x.test/t' }, [true, true]],
    [
      'a script address',
      { privacy: 'javascript:alert(1)', terms: 'https://x.test/t' },
      [false, true],
    ],
  ])('link paragraphs with %s', (_name, brand, shown) => {
    screen({ brand })
    const legal = wrapper.findAll('.connect-legal')
    expect(legal.map((p) => p.element.style.display !== 'none')).toEqual(shown)
    for (const link of wrapper.findAll('.connect-legal a')) {
      expect(link.attributes('target')).toBe('_blank')
      expect(link.attributes('rel')).toBe('noopener noreferrer')
      expect(link.attributes('href') ?? '').not.toMatch(/^javascript:/)
    }
  })

  it('shows brand texts as text, never as markup', () => {
    screen({
      brand: { name: '<img src=x onerror=alert(1)>', welcome: '<b>hi</b>', support: '<i>s</i>' },
    })
    expect(wrapper.find('.connect-card img:not(.login-logo)').exists()).toBe(false)
    expect(wrapper.find('.connect-brand b, .connect-support i').exists()).toBe(false)
    expect(wrapper.get('h1').text()).toBe('<img src=x onerror=alert(1)>')
    expect(wrapper.get('.connect-support').text()).toBe('Поддержка: <i>s</i>')
  })

  it('writes a background address with a quote as a valid CSS string', () => {
    screen({ brand: { background: 'https://x.test/a"b\\c.png' } })
    const style = wrapper.get('.connect-screen').attributes('style')
    expect(style).toContain('url("https://x.test/a\\"b\\\\c.png")')
    expect(style).toContain('background-size: cover')
  })

  it('falls back to the mark when the logo fails and tries a new address again', async () => {
    const vm = screen({
      brand: { logo: 'https://x.test/broken.png', icon: 'https://x.test/icon.png' },
    })
    const logo = wrapper.get('.connect-brand img.login-logo')
    expect(logo.attributes('src')).toBe('https://x.test/broken.png')
    expect(logo.attributes('referrerpolicy')).toBe('no-referrer')
    await logo.trigger('error')
    expect(wrapper.find('.connect-brand img').exists()).toBe(false)
    expect(wrapper.find('.connect-brand .brand-mark').exists()).toBe(true)
    vm.brand = { logo: 'https://x.test/fresh.png' }
    await tick()
    expect(wrapper.get('.connect-brand img').attributes('src')).toBe('https://x.test/fresh.png')
  })

  it('starts one connection attempt for Enter in the address field', async () => {
    const vm = screen()
    await wrapper.get('.connect-endpoint input').trigger('keydown', { key: 'Enter' })
    expect(vm.connect).toHaveBeenCalledTimes(1)
  })
})

describe('saved profiles', () => {
  const profiles = [
    { endpoint: 'ws://one.test/ws', email: 'Anna@One.test', name: 'Анна' },
    { endpoint: 'ws://two.test/ws', email: 'boris@two.test', name: 'Борис' },
  ]

  it('marks the active profile ignoring blanks and letter case, with each server status', () => {
    screen({
      savedProfiles: profiles,
      activeProfile: 'ws://one.test/ws\nanna@one.test',
      serverStatuses: {
        'ws://one.test/ws\nanna@one.test': true,
        'ws://two.test/ws\nboris@two.test': false,
      },
    })
    const cards = wrapper.findAll('.connect-profile')
    expect(cards.map((c) => [c.classes('selected'), c.attributes('aria-pressed')])).toEqual([
      [true, 'true'],
      [false, 'false'],
    ])
    expect(cards.map((c) => c.get('.connect-profile-status').text())).toEqual([
      'В сети',
      'Не в сети',
    ])
    expect(cards[1].get('.connect-profile-status').classes()).toContain('offline')
  })

  it.each([['click'], ['Enter'], [' ']])('selects a profile with %s', async (how) => {
    const vm = screen({ savedProfiles: profiles })
    const card = wrapper.findAll('.connect-profile')[1]
    if (how === 'click') await card.trigger('click')
    else await card.trigger('keydown', { key: how })
    expect(vm.selectSavedProfile).toHaveBeenCalledExactlyOnceWith(profiles[1])
  })
})

describe('sign-in surfaces', () => {
  it('binds the inline fields and the dialog to the same store fields', async () => {
    const vm = screen({ showLogin: true })
    await tick()
    const inline = wrapper.get('.connect-login-fields')
    expect(inline.attributes('aria-label')).toBe('Данные для входа')
    const dialogEmail = dialog().querySelector('input[type=email]')
    dialogEmail.value = 'anna@one.test'
    dialogEmail.dispatchEvent(new Event('input'))
    await tick()
    expect(vm.email).toBe('anna@one.test')
    expect(inline.get('input[type=email]').element.value).toBe('anna@one.test')
    await inline.get('input[type=password]').setValue('secret-1')
    expect(vm.password).toBe('secret-1')
    expect(dialog().querySelector('input[type=password]').value).toBe('secret-1')
    const name = dialog().querySelectorAll('input')[1]
    name.value = 'Анна'
    name.dispatchEvent(new Event('input'))
    expect(vm.displayName).toBe('Анна')
  })

  it('signs in on Enter in the dialog password field, as the button does', async () => {
    const vm = screen({ showLogin: true })
    await tick()
    const password = dialog().querySelector('input[type=password]')
    password.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    expect(vm.authenticate).toHaveBeenCalledExactlyOnceWith('login')
    const buttons = [...dialog().querySelectorAll('.el-dialog__footer button')]
    expect(buttons.map((b) => b.textContent.trim())).toEqual(['Создать аккаунт', 'Войти'])
    buttons[0].click()
    expect(vm.authenticate).toHaveBeenLastCalledWith('register')
  })

  it('names the dialog by its title and hides the inline fields with it', async () => {
    const vm = screen({ showLogin: true, brand: { name: 'Завод' } })
    await tick()
    const labelled = document.body
      .querySelector('[role=dialog][aria-labelledby]')
      .getAttribute('aria-labelledby')
    expect(document.getElementById(labelled).textContent).toBe('Вход в Завод')
    vm.showLogin = false
    await tick()
    expect(wrapper.find('.connect-login-fields').exists()).toBe(false)
  })
})

describe('start-up zoom lock', () => {
  it.each([
    [true, 'Mozilla/5.0 (Linux; Android 14)', true],
    [true, 'Mozilla/5.0 (X11; Linux x86_64)', false],
    [false, 'Mozilla/5.0 (Linux; android 14)', false],
  ])('inside the shell %s with %s locks zoom: %s', (inShell, agent, locked) => {
    document.head.innerHTML = '<meta name="viewport" content="width=device-width">'
    document.documentElement.style.touchAction = ''
    lockAndroidZoom(inShell, agent, document)
    const content = document.querySelector('meta[name=viewport]').content
    expect(content).toBe(
      locked ? 'width=device-width, maximum-scale=1, user-scalable=no' : 'width=device-width',
    )
    expect(document.documentElement.style.touchAction).toBe(locked ? 'pan-x pan-y' : '')
  })
})
