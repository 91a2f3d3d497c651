// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { viewStore } from '../testStore.js'
import { isDirectChat, menuCanOpen, menuEntries, menuPosition } from './actionsMenu.js'
import ConversationActionsMenu from './ConversationActionsMenu.vue'
import ConversationSidebar from './ConversationSidebar.vue'
import { touchPointer } from './touchPointer.js'

const ME = 7
const texts = (item, vm, joined = true) => menuEntries(item, vm, { joined }).map((e) => e.text)

describe('menu entries', () => {
  const vm = {
    section: 'group',
    userId: ME,
    pushMuted: (id) => id === 'muted',
  }
  const direct = ['Отметить прочитанным', 'Обновить чат', 'Очистить чат', 'Удалить контакт']
  it.each([
    ['a direct chat', { id: 1, kind: 'direct' }, 'group', true, direct],
    ['a contact entry', { id: 2 }, 'contacts', true, direct],
    [
      'an own group',
      { id: 3, kind: 'group', owner_id: ME },
      'group',
      true,
      [
        'Отметить прочитанным',
        'Отключить уведомления',
        'Опросы участников',
        'Добавить участника',
        'Скопировать ссылку',
        'Обновить чаты',
        'Удалить группу',
      ],
    ],
    [
      'a muted group of someone else',
      { id: 'muted', kind: 'group', owner_id: 1 },
      'group',
      true,
      [
        'Отметить прочитанным',
        'Включить уведомления',
        'Добавить участника',
        'Скопировать ссылку',
        'Обновить чаты',
        'Отписаться',
      ],
    ],
    [
      'an own channel',
      { id: 4, kind: 'channel', owner_id: ME },
      'channel',
      true,
      [
        'Отметить прочитанным',
        'Отключить уведомления',
        'Добавить участника',
        'Скопировать ссылку',
        'Обновить чаты',
        'Удалить канал',
      ],
    ],
    [
      'a channel not joined',
      { id: 5, kind: 'channel', owner_id: 1 },
      'channel',
      false,
      ['Подписаться'],
    ],
  ])('%s', (_name, item, section, joined, entries) => {
    expect(texts(item, { ...vm, section }, joined)).toEqual(entries)
  })

  it('marks the destructive entries as danger', () => {
    const danger = menuEntries({ id: 3, kind: 'group', owner_id: ME }, vm, { joined: true })
      .filter((e) => e.danger)
      .map((e) => e.text)
    expect(danger).toEqual(['Удалить группу'])
  })

  it.each([
    [{ kind: 'direct' }, 'group', true],
    [{}, 'contacts', true],
    [{}, 'group', false],
    [{ kind: 'group' }, 'contacts', false],
  ])('%o in %s is a direct chat: %s', (item, section, direct) => {
    expect(isDirectChat(item, section)).toBe(direct)
  })

  it.each([
    ['joined group', { kind: 'group' }, { joined: true }, true],
    ['not joined, not joinable', { kind: 'group' }, { joined: false, allowJoin: false }, false],
    ['joinable', { kind: 'channel' }, { joined: false, allowJoin: true }, true],
    ['direct chat without a menu option', { kind: 'direct' }, { joined: true }, false],
    ['direct chat from the header', { kind: 'direct' }, { joined: true, alwaysShow: true }, true],
    ['direct chat from its row', { kind: 'direct' }, { joined: true, contextOnly: true }, true],
  ])('%s may open: %s', (_name, item, options, open) => {
    expect(menuCanOpen(item, 'group', options)).toBe(open)
  })
})

describe('menu placement', () => {
  const viewport = { width: 1000, height: 700 }
  const element = { getBoundingClientRect: () => ({ right: 300, bottom: 120 }) }
  it.each([
    ['near the lower right corner', { clientX: 990, clientY: 690 }, { x: 790, y: 560 }],
    ['in the middle', { clientX: 400, clientY: 300 }, { x: 400, y: 300 }],
    ['at the upper left edge', { clientX: 2, clientY: 3 }, { x: 8, y: 8 }],
    ['from the keyboard', { clientX: 0, clientY: 0, currentTarget: element }, { x: 300, y: 120 }],
    ['from the keyboard without an element', { clientX: 0, clientY: 0 }, { x: 8, y: 8 }],
  ])('%s', (_name, event, place) => {
    expect(menuPosition(event, viewport)).toEqual(place)
  })

  it('keeps the menu at the edge of a window smaller than the menu', () => {
    expect(menuPosition({ clientX: 100, clientY: 100 }, { width: 150, height: 100 })).toEqual({
      x: 8,
      y: 8,
    })
  })
})

describe('sidebar rows and their menus', () => {
  let wrapper
  let vm
  const contacts = [
    { id: 1, name: 'Анна', email: 'anna@x', unread_count: 150, last_message: { body: 'Привет' } },
    { id: 2, name: 'Борис', email: 'boris@x', unread_count: 0, last_message: null },
  ]

  beforeEach(() => {
    // Only the timers: the framework compares event times with the real clock.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    vm = viewStore({ contacts, spy: ['openItem', 'markConversationRead', 'createConversation'] })
    wrapper = mount(ConversationSidebar, {
      props: { vm },
      global: { plugins: [ElementPlus] },
      attachTo: document.body,
    })
  })
  afterEach(() => {
    wrapper.unmount()
    vi.useRealTimers()
  })

  const rows = () => wrapper.findAll('.conversation-item')
  const menus = () => document.body.querySelectorAll('.conversation-actions-menu')

  it('shows the count as "99+" while the label keeps the full number', () => {
    const badge = rows()[0].get('.unread-badge')
    expect(badge.text()).toBe('99+')
    expect(badge.attributes('aria-label')).toBe('150 непрочитанных сообщений')
    expect(rows()[1].find('.unread-badge').exists()).toBe(false)
  })

  it('opens the direct-chat menu on a right click and suppresses the browser menu', async () => {
    const event = new MouseEvent('contextmenu', {
      bubbles: true,
      cancelable: true,
      clientX: 50,
      clientY: 60,
    })
    rows()[0].element.dispatchEvent(event)
    await wrapper.vm.$nextTick()
    expect(event.defaultPrevented).toBe(true)
    expect([...menus()[0].querySelectorAll('button')].map((b) => b.textContent.trim())).toEqual([
      'Отметить прочитанным',
      'Обновить чат',
      'Очистить чат',
      'Удалить контакт',
    ])
    menus()[0].querySelector('button').click()
    await wrapper.vm.$nextTick()
    expect(vm.markConversationRead).toHaveBeenCalledWith(contacts[0])
    expect(menus()).toHaveLength(0)
  })

  it('opens the menu of a second row and closes the first', async () => {
    rows()[0].trigger('contextmenu', { clientX: 50, clientY: 60 })
    await wrapper.vm.$nextTick()
    rows()[1].trigger('contextmenu', { clientX: 50, clientY: 160 })
    await wrapper.vm.$nextTick()
    expect(menus()).toHaveLength(1)
    expect(menus()[0].style.top).toBe('160px')
  })

  it('opens on a touch held for 550 ms and swallows the click that ends it', async () => {
    const row = rows()[0].element
    row.dispatchEvent(touchPointer('pointerdown', 40, 40))
    vi.advanceTimersByTime(549)
    await wrapper.vm.$nextTick()
    expect(menus()).toHaveLength(0)
    vi.advanceTimersByTime(1)
    await wrapper.vm.$nextTick()
    expect(menus()).toHaveLength(1)
    row.dispatchEvent(touchPointer('pointerup', 40, 40))
    row.querySelector('.conversation-item-main').click()
    expect(vm.openItem).not.toHaveBeenCalled()
    row.querySelector('.conversation-item-main').click()
    expect(vm.openItem).toHaveBeenCalledTimes(1)
  })

  it.each([
    [13, 0, 0],
    [0, 13, 0],
    [12, 12, 1],
  ])('a touch that moves %i px across and %i px down opens %i menus', async (dx, dy, count) => {
    const row = rows()[0].element
    row.dispatchEvent(touchPointer('pointerdown', 40, 40))
    row.dispatchEvent(touchPointer('pointermove', 40 + dx, 40 + dy))
    vi.advanceTimersByTime(600)
    await wrapper.vm.$nextTick()
    expect(menus()).toHaveLength(count)
  })

  it('ignores a held mouse button and closes an open menu on Escape', async () => {
    const row = rows()[0].element
    row.dispatchEvent(touchPointer('pointerdown', 40, 40, { pointerType: 'mouse' }))
    vi.advanceTimersByTime(600)
    await wrapper.vm.$nextTick()
    expect(menus()).toHaveLength(0)
    rows()[0].trigger('contextmenu', { clientX: 50, clientY: 60 })
    await wrapper.vm.$nextTick()
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await wrapper.vm.$nextTick()
    expect(menus()).toHaveLength(0)
  })

  it('shows directory users without a menu and with their e-mail while searching', async () => {
    vm.searchQuery = 'bo'
    vm.directoryConversations = [{ id: 5, name: 'Bob', email: 'bob@x', directoryUser: true }]
    await wrapper.vm.$nextTick()
    const names = rows().map((r) => [r.get('strong').text(), r.get('small').text()])
    expect(names).toEqual([
      ['Борис', 'boris@x'],
      ['Bob', 'bob@x'],
    ])
    const event = new MouseEvent('contextmenu', {
      bubbles: true,
      cancelable: true,
      clientX: 5,
      clientY: 5,
    })
    rows()[1].element.dispatchEvent(event)
    await wrapper.vm.$nextTick()
    expect(event.defaultPrevented).toBe(false)
    expect(menus()).toHaveLength(0)
  })

  it('has no create button, menus, badges or subtitles in the requests section', async () => {
    vm.contactRequests = [{ id: 1, sender_id: 3, name: 'Григорий', body: 'Здравствуйте' }]
    vm.section = 'requests'
    await wrapper.vm.$nextTick()
    expect(wrapper.find('.sidebar-create-button').exists()).toBe(false)
    expect(rows()).toHaveLength(1)
    expect(rows()[0].find('.unread-badge').exists()).toBe(false)
    expect(rows()[0].get('small').text()).toBe('')
    rows()[0].trigger('contextmenu', { clientX: 50, clientY: 60 })
    await wrapper.vm.$nextTick()
    expect(menus()).toHaveLength(0)
  })

  it('shows "Ничего не найдено" for an empty list', async () => {
    vm.searchQuery = 'zzz'
    await wrapper.vm.$nextTick()
    expect(wrapper.get('.conversation-list').text()).toContain('Ничего не найдено')
  })
})

describe('the header trigger', () => {
  let wrapper
  beforeEach(async () => {
    const item = { id: 9, kind: 'group', name: 'Клуб', owner_id: 1 }
    wrapper = mount(ConversationActionsMenu, {
      props: { item, vm: viewStore({ section: 'group' }), alwaysShow: true },
      global: { plugins: [ElementPlus] },
      attachTo: document.body,
    })
    // The framework drops an event stamped no later than the millisecond its listener
    // was attached in: a click in the mount's own millisecond would be lost.
    await new Promise((resolve) => setTimeout(resolve, 2))
  })
  afterEach(() => {
    wrapper.unmount()
  })
  const menus = () => document.body.querySelectorAll('.conversation-actions-menu')

  it('toggles the menu with a click', async () => {
    const trigger = wrapper.get('.conversation-actions-trigger').element
    expect(trigger.getAttribute('aria-label')).toBe('Действия: Клуб')
    trigger.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: 30, clientY: 30 }))
    await wrapper.vm.$nextTick()
    expect(menus()).toHaveLength(1)
    trigger.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: 30, clientY: 30 }))
    await wrapper.vm.$nextTick()
    expect(menus()).toHaveLength(0)
  })
})
