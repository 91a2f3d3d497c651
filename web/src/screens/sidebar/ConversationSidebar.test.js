// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { viewStore } from '../testStore.js'
import MessageText from '../../markup/MessageText.vue'
import { sharedEmojiLookup } from '../../markup/messageItems.js'
import ConversationSidebar from './ConversationSidebar.vue'
import { touchPointer } from './touchPointer.js'

let wrapper
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.useRealTimers()
})

const contact = (id, name, body) => ({
  id,
  name,
  email: `${id}@x`,
  unread_count: 0,
  last_message: body === undefined ? null : { body },
})

function mountSidebar(members, prepare = () => {}) {
  const vm = viewStore(members)
  prepare(vm)
  wrapper = mount(ConversationSidebar, {
    props: { vm },
    global: { plugins: [ElementPlus] },
    attachTo: document.body,
  })
  return vm
}

const rows = () => wrapper.findAll('.conversation-item')
const menus = () => document.body.querySelectorAll('.conversation-actions-menu')

describe('row previews', () => {
  it('draws plain previews as text and the others with the message renderer', async () => {
    mountSidebar({
      contacts: [
        contact(1, 'Анна', 'Привет, как дела?'),
        contact(2, 'Борис', 'смотри https://example.com/page'),
        contact(3, 'Вера'),
      ],
    })
    await flushPromises()
    const lines = rows().map((row) => row.get('small'))
    expect(lines.map((line) => line.text())).toEqual([
      'Привет, как дела?',
      'смотри https://example.com/page',
      'Нет сообщений',
    ])
    // Only the preview with a link needs the renderer; it draws the link.
    const renderers = wrapper.findAllComponents(MessageText)
    expect(renderers).toHaveLength(1)
    expect(renderers[0].props('body')).toBe('смотри https://example.com/page')
    expect(lines[1].get('a').attributes('href')).toBe('https://example.com/page')
    // Every preview is the same one-line element the renderer would draw.
    for (const line of lines) expect(line.get('.message-text--preview').exists()).toBe(true)
  })

  it('invites to join a conversation that is not joined', async () => {
    mountSidebar({
      section: 'group',
      conversations: [],
      directoryConversations: [{ id: 4, kind: 'group', name: 'Клуб', joined: false }],
    })
    await flushPromises()
    expect(rows()[0].get('small').text()).toBe('Нажмите, чтобы вступить и открыть')
  })
})

describe('row avatars', () => {
  it('show the picture, the letters once it failed, and a new address again', async () => {
    let version = 1
    const vm = mountSidebar(
      { contacts: [contact(1, 'анна', 'а'), contact(2, 'Борис', 'б')] },
      (store) => (store.avatarSource = (id) => (id === 1 ? `blob:${id}-${version}` : '')),
    )
    await flushPromises()
    const avatar = (index) => rows()[index].get('.conversation-avatar')
    expect(avatar(0).get('img').attributes()).toMatchObject({ src: 'blob:1-1', alt: 'анна' })
    expect(avatar(1).text()).toBe('БО')
    await avatar(0).get('img').trigger('error')
    expect(avatar(0).find('img').exists()).toBe(false)
    expect(avatar(0).text()).toBe('АН')
    version = 2
    vm.contacts = [...vm.contacts]
    await flushPromises()
    expect(avatar(0).get('img').attributes('src')).toBe('blob:1-2')
  })
})

describe('what redraws the rows', () => {
  it('redraws the rows for a new selection, not for the profile card', async () => {
    // Each row asks whether it is selected whenever the list draws.
    const vm = mountSidebar(
      { contacts: [contact(1, 'Анна', 'а'), contact(2, 'Борис', 'б')] },
      (store) => (store.itemSelected = vi.fn(store.itemSelected)),
    )
    await flushPromises()
    vm.itemSelected.mockClear()
    vm.profileName = 'Новое имя'
    vm.connected = true
    await flushPromises()
    expect(wrapper.get('.profile-info strong').text()).toBe('Новое имя')
    expect(vm.itemSelected).not.toHaveBeenCalled()

    vm.selected = { id: 10, kind: 'direct', contact_id: 2 }
    await flushPromises()
    expect(vm.itemSelected).toHaveBeenCalledTimes(2)
  })
})

describe('row menus listened to on the list', () => {
  let vm
  beforeEach(async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    vm = mountSidebar({
      contacts: [contact(1, 'Анна', 'а'), contact(2, 'Борис', 'б')],
      spy: ['openItem'],
    })
    await flushPromises()
  })

  it('opens a row by a click on its main button', async () => {
    rows()[1].get('.conversation-item-main').element.click()
    expect(vm.openItem).toHaveBeenCalledWith(vm.contacts[1])
  })

  it('cancels a long press when the finger leaves the row', async () => {
    const [first, second] = rows().map((row) => row.element)
    first.dispatchEvent(touchPointer('pointerdown', 40, 40))
    // Moving within the row keeps the press; leaving it for the next row ends it.
    first
      .querySelector('strong')
      .dispatchEvent(touchPointer('pointerout', 41, 41, { relatedTarget: first }))
    first.dispatchEvent(touchPointer('pointerout', 41, 90, { relatedTarget: second }))
    vi.advanceTimersByTime(600)
    await flushPromises()
    expect(menus()).toHaveLength(0)
  })

  it('keeps the press while the finger moves inside the row', async () => {
    const row = rows()[0].element
    row.dispatchEvent(touchPointer('pointerdown', 40, 40))
    row
      .querySelector('strong')
      .dispatchEvent(touchPointer('pointerout', 41, 41, { relatedTarget: row }))
    vi.advanceTimersByTime(550)
    await flushPromises()
    expect(menus()).toHaveLength(1)
  })

  it('closes the menu of a row that leaves the list and forgets its press', async () => {
    rows()[0].trigger('contextmenu', { clientX: 50, clientY: 60 })
    await flushPromises()
    expect(menus()).toHaveLength(1)
    rows()[1].element.dispatchEvent(touchPointer('pointerdown', 40, 90))
    vm.contacts = [vm.contacts[1]]
    vm.contacts = []
    await flushPromises()
    expect(menus()).toHaveLength(0)
    vi.advanceTimersByTime(600)
    await flushPromises()
    expect(menus()).toHaveLength(0)
  })

  it('moves the one open menu to the row clicked last, with that row’s entries', async () => {
    vm.section = 'group'
    vm.userId = 7
    vm.conversations = [
      { id: 5, kind: 'group', name: 'Своя', owner_id: 7 },
      { id: 6, kind: 'group', name: 'Чужая', owner_id: 1 },
    ]
    await flushPromises()
    const entries = () =>
      [...menus()[0].querySelectorAll('button')].map((b) => b.textContent.trim())
    rows()[0].trigger('contextmenu', { clientX: 50, clientY: 60 })
    await flushPromises()
    expect(entries()).toContain('Удалить группу')
    rows()[1].trigger('contextmenu', { clientX: 50, clientY: 120 })
    await flushPromises()
    expect(menus()).toHaveLength(1)
    expect(entries()).toContain('Отписаться')
    expect(entries()).not.toContain('Удалить группу')
  })
})

describe('the emoji catalogue arriving', () => {
  const before = sharedEmojiLookup.value
  afterEach(() => (sharedEmojiLookup.value = before))

  it('leaves rows without emoji alone and draws the emoji of the others', async () => {
    const vm = mountSidebar(
      { contacts: [contact(1, 'Анна', 'Привет'), contact(2, 'Борис', 'Отлично 👍')] },
      (store) => (store.itemSelected = vi.fn(store.itemSelected)),
    )
    sharedEmojiLookup.value = new Map()
    await flushPromises()
    // Until the catalogue is there, both previews are text.
    expect(wrapper.findAllComponents(MessageText)).toHaveLength(0)
    vm.contacts = [vm.contacts[0]]
    await flushPromises()
    vm.itemSelected.mockClear()
    sharedEmojiLookup.value = new Map([['👍', { glyph: '👍', name: 'thumbs up', image: '' }]])
    await flushPromises()
    expect(vm.itemSelected).not.toHaveBeenCalled()

    vm.contacts = [contact(1, 'Анна', 'Привет'), contact(2, 'Борис', 'Отлично 👍')]
    await flushPromises()
    const renderers = wrapper.findAllComponents(MessageText)
    expect(renderers.map((renderer) => renderer.props('body'))).toEqual(['Отлично 👍'])
    expect(rows()[1].find('.message-emoji').exists()).toBe(true)
  })
})

describe('the profile card menu', () => {
  it('is made when first opened and its entries work', async () => {
    const vm = mountSidebar({ contacts: [] })
    await flushPromises()
    expect(document.body.textContent).not.toContain('Сменить профиль')
    await wrapper.get('.profile-menu-trigger').trigger('click')
    const item = await vi.waitFor(() => {
      const found = [...document.body.querySelectorAll('.el-dropdown-menu__item')].find(
        (entry) => entry.textContent.trim() === 'Профиль',
      )
      if (!found) throw new Error('the menu is not open yet')
      return found
    })
    item.click()
    await flushPromises()
    expect(vm.settingsTab).toBe('profile')
    expect(vm.settingsOpen).toBe(true)
  })
})
