import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest'
import { addMessage } from '../../../testing/chat-server/src/world.js'
import { feedRecord } from './history.js'
import { signedInStore as signedIn, startChatServer, until } from './testing.js'

let server
const stores = []

beforeAll(async () => {
  server = await startChatServer()
})
afterEach(() => {
  for (const vm of stores.splice(0)) vm.unmount()
  server.control.reset()
  server.control.clearLog()
})
afterAll(() => server.close())

const signedInStore = (options) => signedIn(server, { ...options, track: (vm) => stores.push(vm) })

const world = () => server.state.demo
const framesOf = (type) => server.control.framesOf(type).map((entry) => entry.frame)
const entry = (vm, slug) => vm.conversations.find((c) => c.slug === slug)
const ids = (vm) => vm.messages.map((m) => m.id)
const ascending = (list) => list.every((id, i) => i === 0 || list[i - 1] < id)

describe('paging', () => {
  test('a conversation opens with its newest 100, oldest first, and pages back to the start', async () => {
    const { vm } = await signedInStore()
    vm.selectSection('group')
    await vm.selectConversation(entry(vm, 'archive'))
    expect(vm.messages).toHaveLength(100)
    expect(ascending(ids(vm))).toBe(true)
    expect(vm.hasOlder).toBe(true)
    expect(vm.historyLoading).toBe(false)
    const [first] = server.control.framesOf('history')
    expect(first.text).not.toContain('before_id')

    const sizes = []
    while (vm.hasOlder) {
      const oldest = vm.messages[0].id
      await vm.loadOlder()
      expect(framesOf('history').at(-1).before_id).toBe(oldest)
      sizes.push(vm.messages.length)
    }
    expect(sizes).toEqual([200, 300, 400, 420])
    expect(ascending(ids(vm))).toBe(true)
    expect(vm.loadingOlder).toBe(false)
    await vm.loadOlder()
    expect(framesOf('history')).toHaveLength(5)
  })

  test('a tag view keeps newest first and pages after its last entry', async () => {
    const { vm } = await signedInStore()
    await vm.selectConversation({ id: 'tag:архив', kind: 'tag', name: '#архив', tag: 'архив' })
    expect(vm.messages).toHaveLength(100)
    expect(ascending(ids(vm).reverse())).toBe(true)
    const last = vm.messages.at(-1).id
    await vm.loadOlder()
    expect(framesOf('tag_posts').at(-1)).toMatchObject({ tag: 'архив', before_id: last })
    expect(vm.messages).toHaveLength(200)
    expect(ascending(ids(vm).reverse())).toBe(true)
  })

  test('the feed pages with "feed" and is never acknowledged', async () => {
    const { vm } = await signedInStore()
    await vm.selectSection('feed')
    expect(vm.selected).toMatchObject(feedRecord)
    expect(vm.messages).toHaveLength(100)
    expect(vm.hasOlder).toBe(true)
    expect(framesOf('feed')[0]).not.toHaveProperty('before_id')
    expect(framesOf('message_delivered')).toEqual([])
  })

  test('opening acknowledges the loaded messages of others, not the own ones', async () => {
    const { vm } = await signedInStore()
    vm.selectSection('group')
    await vm.selectConversation(entry(vm, 'archive'))
    const others = vm.messages.filter((m) => m.sender_id !== vm.userId).map((m) => m.id)
    await until(() => framesOf('message_delivered').length === others.length)
    expect(framesOf('message_delivered').map((f) => f.message_id)).toEqual([...others].reverse())
  })
})

describe('stale replies', () => {
  test('a page that comes back after the user opened another chat is dropped', async () => {
    const { vm } = await signedInStore()
    vm.selectSection('group')
    server.control.hold('history')
    const archive = vm.selectConversation(entry(vm, 'archive'))
    const team = vm.selectConversation(entry(vm, 'team'))
    await server.control.waitForHeld('history', 2)
    server.control.release('history', 'reverse')
    await Promise.all([archive, team])
    expect(vm.selected.slug).toBe('team')
    expect(new Set(vm.messages.map((m) => m.conversation_id))).toEqual(new Set([vm.selected.id]))
    expect(vm.historyLoading).toBe(false)
  })

  test('an older page that lands after the section changed is dropped', async () => {
    const { vm } = await signedInStore()
    vm.selectSection('group')
    await vm.selectConversation(entry(vm, 'archive'))
    server.control.hold('history')
    const older = vm.loadOlder()
    await server.control.waitForHeld('history', 1)
    vm.selectSection('contacts')
    server.control.release('history')
    await older
    expect(vm.selected).toBe(null)
    expect(vm.messages).toEqual([])
    expect(vm.loadingOlder).toBe(false)
  })

  test('a contact whose chat opens after the user switched section stays closed', async () => {
    const { vm } = await signedInStore()
    vm.selectSection('contacts')
    server.control.hold('open_direct')
    const opening = vm.selectConversation(vm.contacts[0])
    await server.control.waitForHeld('open_direct', 1)
    vm.selectSection('group')
    server.control.release('open_direct')
    await opening
    expect(vm.selected).toBe(null)
    expect(vm.selections.contacts).toBe(null)
  })
})

describe('sections and personal chats', () => {
  test.each([
    [false, 'archive'],
    [true, null],
  ])('handheld %s: coming back to a section reopens %s', async (mobile, reopened) => {
    const { vm } = await signedInStore()
    vm.mobile = mobile
    vm.selectSection('group')
    await vm.selectConversation(entry(vm, 'archive'))
    vm.searchQuery = 'чай'
    vm.selectSection('channel')
    expect(vm.selected).toBe(null)
    expect(vm.searchQuery).toBe('')
    await vm.selectSection('group')
    expect(vm.selected?.slug ?? null).toBe(reopened)
  })

  test('a contact opens as its direct chat with the contact’s name and id', async () => {
    const { vm } = await signedInStore()
    vm.selectSection('contacts')
    const contact = vm.contacts.find((c) => c.email === 'anna@quillet.local')
    await vm.selectConversation(contact)
    expect(framesOf('open_direct')).toEqual([expect.objectContaining({ user_id: contact.id })])
    expect(vm.selected).toMatchObject({
      kind: 'direct',
      contact_id: contact.id,
      name: contact.name,
    })
    expect(vm.selections.contacts).toBe(vm.selected)
    expect(vm.messages.length).toBe(100)
  })

  // The picture belongs to the person, not to the conversation with them.
  test.each([
    ['avatar_url', (contact) => contact],
    ['avatar', (contact) => ({ ...contact, avatar_url: undefined, avatar: '/media/avatar-anna' })],
  ])('a contact’s picture given as %s is registered under the contact’s id', async (_, shape) => {
    const { vm } = await signedInStore()
    const registered = []
    vm.prepareAdminAvatar = (record) => (registered.push({ ...record }), record)
    vm.selectSection('contacts')
    const contact = shape(vm.contacts.find((c) => c.email === 'anna@quillet.local'))
    await vm.selectConversation(contact)
    expect(vm.selected.id).not.toBe(contact.id)
    expect(registered).toEqual([
      { id: contact.id, avatar_url: contact.avatar_url ?? contact.avatar },
    ])
  })

  test('the own notes open in the contacts section as "Личная стена"', async () => {
    const { vm } = await signedInStore()
    vm.selectSection('group')
    await vm.openPersonal('saved')
    expect(vm.section).toBe('contacts')
    expect(vm.selected).toMatchObject({ kind: 'saved', name: 'Личная стена' })
    expect(vm.messages.map((m) => m.body)).toContain('Купить молоко')
  })

  test('a contact request opens without loading history', async () => {
    const { vm } = await signedInStore()
    vm.section = 'requests'
    vm.openItem(vm.contactRequests[0])
    expect(vm.selectedRequest).toBe(vm.contactRequests[0])
    expect(vm.selected).toBe(null)
    expect(framesOf('history')).toEqual([])
  })

  test('leaving a previewed channel sends "close_preview" once', async () => {
    const { vm } = await signedInStore()
    const channel = [...server.state.world.conversations.values()].find(
      (c) => ['group', 'channel'].includes(c.kind) && c.slug && !c.members.has(world().demo.id),
    )
    vm.selectSection(channel.kind)
    await vm.selectConversation({
      id: channel.id,
      kind: channel.kind,
      slug: channel.slug,
      joined: false,
    })
    expect(vm.previewing).toBe(true)
    expect(framesOf('message_delivered')).toEqual([])
    vm.selectSection('group')
    await vm.selectConversation(entry(vm, 'team'))
    await vm.selectConversation(entry(vm, 'archive'))
    await until(() => framesOf('close_preview').length > 0)
    expect(framesOf('close_preview')).toEqual([
      expect.objectContaining({ conversation_id: channel.id }),
    ])
  })
})

describe('resync', () => {
  test('new messages after a gap: one page overlaps and the older shown ones stay', async () => {
    const { vm } = await signedInStore()
    vm.selectSection('group')
    const archive = world().archive
    await vm.selectConversation(entry(vm, 'archive'))
    await vm.loadOlder()
    await vm.loadOlder()
    const shown = ids(vm)
    expect(shown).toHaveLength(300)
    for (let i = 0; i < 30; i += 1)
      addMessage(server.state, {
        conversation_id: archive.id,
        sender_id: world().anna.id,
        body: `новое ${i}`,
      })
    server.control.clearLog()

    await vm.resyncHistory()
    expect(framesOf('history')).toHaveLength(1)
    expect(vm.messages).toHaveLength(330)
    expect(ids(vm).slice(0, 300)).toEqual(shown)
    expect(vm.messages.at(-1).body).toBe('новое 29')
    expect(vm.hasOlder).toBe(true)
  })

  test('calls during a run join it; a full pass pages back over the whole shown list', async () => {
    const { vm } = await signedInStore()
    vm.selectSection('group')
    await vm.selectConversation(entry(vm, 'archive'))
    await vm.loadOlder()
    server.control.clearLog()
    const runs = [vm.resyncHistory(), vm.resyncHistory(true)]
    await Promise.all(runs)
    // First pass: one page (it overlaps). Marked again and full: pages until the
    // snapshot's first entry comes back.
    expect(framesOf('history')).toHaveLength(3)
    expect(vm.messages).toHaveLength(200)
    expect(ascending(ids(vm))).toBe(true)
  })

  test('a resync of a view the user left changes nothing', async () => {
    const { vm } = await signedInStore()
    vm.selectSection('group')
    await vm.selectConversation(entry(vm, 'archive'))
    server.control.hold('history')
    const run = vm.resyncHistory(true)
    await server.control.waitForHeld('history', 1)
    const opening = vm.selectConversation(entry(vm, 'team'))
    await server.control.waitForHeld('history', 2)
    server.control.release('history', 'reverse')
    await Promise.all([run, opening])
    const team = entry(vm, 'team').id
    expect(vm.messages.every((m) => m.conversation_id === team)).toBe(true)
    expect(vm.messages).toHaveLength(
      Math.min(100, server.state.world.byConversation.get(team).length),
    )
  })
})

describe('last message and sent rows', () => {
  test('setLastMessage updates the list entry and the open view', async () => {
    const { vm } = await signedInStore()
    vm.selectSection('group')
    await vm.selectConversation(entry(vm, 'team'))
    const message = { id: 99999, conversation_id: vm.selected.id, body: 'последнее' }
    vm.setLastMessage(message)
    expect(entry(vm, 'team').last_message.body).toBe('последнее')
    expect(vm.selected.last_message.body).toBe('последнее')
  })
})
