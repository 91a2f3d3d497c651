import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest'
import { signedInConnection } from '../connection/testing.js'
import {
  demoAccounts,
  pageDocument,
  signedInStore as signedIn,
  startChatServer,
  until,
} from './testing.js'

const { demo, admin } = demoAccounts()
const BRIDGE = '__QUILLET_BRIDGE__'
let server
const cleanups = []

beforeAll(async () => {
  server = await startChatServer()
})
afterEach(() => {
  for (const cleanup of cleanups.splice(0).reverse()) cleanup()
  delete globalThis[BRIDGE]
  server.presence.enabled = false
  server.control.reset()
  server.control.clearLog()
})
afterAll(() => server.close())

// The page's Notification interface as the test sees it: every notification shown.
function notifications(answer = 'granted') {
  const shown = []
  class PageNotification {
    static permission = 'default'
    static asked = 0
    static async requestPermission() {
      PageNotification.asked += 1
      return answer
    }
    constructor(title, options) {
      shown.push({ title, body: options.body })
    }
  }
  return { PageNotification, shown }
}

// Inside the desktop shell: its bridge answers the notification permission query.
function insideShell(granted = true) {
  const calls = []
  globalThis[BRIDGE] = {
    invoke: async (command, args) => {
      calls.push([command, args])
      return command === 'notification:is_permission_granted' ? granted : null
    },
    channel: () => 0,
  }
  return calls
}

async function connection(account) {
  const link = await signedInConnection(server, account)
  cleanups.push(() => link.close())
  return link
}

async function signedInStore({ focused = false, Notification } = {}) {
  const document = pageDocument()
  document.hasFocus = () => focused
  const track = (vm) => cleanups.push(() => vm.unmount())
  return signedIn(server, { document, Notification, track })
}

const ids = () => server.state.demo
const framesOf = (type) => server.control.framesOf(type)
const acksOf = (messageId) =>
  framesOf('message_delivered').filter(
    (entry) => entry.userId === ids().demo.id && entry.frame.message_id === messageId,
  )

async function openAdminChat(vm) {
  vm.selectSection('contacts')
  await vm.selectConversation(vm.contacts.find((c) => c.email === admin.email))
  return vm.selected
}

const send = async (link, conversationId, body) =>
  (
    await link.request('send_message', {
      conversation_id: conversationId,
      body,
      link_url: '',
      reply_to_id: '',
      attachment_ids: [],
    })
  ).data

const shownWith = (vm, id) => vm.messages.filter((m) => m.id === id)

// Events reach the store in order: once it reloads the requests after this one,
// everything pushed before has been handled.
async function settle() {
  const count = framesOf('contact_requests').length
  server.control.push(ids().demo.id, 'contact_requests_changed', null)
  await until(() => framesOf('contact_requests').length > count, 4000, 'the events to settle')
}

describe('own messages and receipts before the send reply', () => {
  test('the event row and the receipts are taken over by the reply: one row, read', async () => {
    const { vm } = await signedInStore()
    const chat = await openAdminChat(vm)
    const partner = await connection(admin)
    const device = await connection(demo)
    vm.messages.push({
      id: 'pending-1',
      conversation_id: chat.id,
      sender_id: vm.userId,
      body: 'привет',
    })

    server.control.hold('send_message')
    const reply = send(device, chat.id, 'привет')
    const [held] = await server.control.waitForHeld('send_message', 1)
    const id = held.data.id
    await until(() => shownWith(vm, id).length === 1, 4000, 'the message event')

    await partner.request('message_delivered', { message_id: id })
    await partner.request('mark_read', { conversation_id: chat.id, read_message_id: id })
    await until(() => shownWith(vm, id)[0]?.read, 4000, 'the read receipt')
    server.control.release('send_message')
    const data = await reply
    expect(data).toMatchObject({ id, delivered: false, read: false })

    vm.replaceSentRow('pending-1', data)
    expect(vm.messages.filter((m) => m.id === id || m.id === 'pending-1')).toEqual([
      expect.objectContaining({ id, delivered: true, read: true }),
    ])
    // The own message from the other device is acknowledged; the server gives no receipt for it.
    await until(() => acksOf(id).length === 1)
  })

  test('receipts for a row not shown yet wait for it', async () => {
    const { vm } = await signedInStore()
    const chat = await openAdminChat(vm)
    const userId = ids().demo.id
    server.control.push(userId, 'message_delivered', { message_id: 424242 })
    server.control.push(userId, 'message_read', { message_id: 434343 })
    await settle()
    for (const row of ['pending-2', 'pending-3'])
      vm.messages.push({ id: row, conversation_id: chat.id, sender_id: vm.userId, body: '' })
    vm.replaceSentRow('pending-2', { id: 424242, conversation_id: chat.id })
    vm.replaceSentRow('pending-3', { id: 434343, conversation_id: chat.id })
    expect(vm.messages.slice(-2).map(({ delivered, read }) => ({ delivered, read }))).toEqual([
      { delivered: true, read: false },
      { delivered: true, read: true },
    ])
  })
})

describe('messages, edits and deletions', () => {
  test('in the open chat: appended once, acknowledged each time, edited and removed', async () => {
    const { vm } = await signedInStore()
    const chat = await openAdminChat(vm)
    const partner = await connection(admin)
    const message = await send(partner, chat.id, 'вопрос')
    await until(() => shownWith(vm, message.id).length === 1)
    expect(vm.messages.at(-1).body).toBe('вопрос')
    expect(vm.selected.last_message.id).toBe(message.id)

    server.control.push(ids().demo.id, 'message', message)
    await until(() => acksOf(message.id).length === 2, 4000, 'the second acknowledgement')
    expect(shownWith(vm, message.id)).toHaveLength(1)

    await partner.request('edit_message', {
      message_id: message.id,
      body: 'уточнение',
      link_url: '',
    })
    await until(() => shownWith(vm, message.id)[0].body === 'уточнение')
    expect(shownWith(vm, message.id)[0].edited_at).toBeTruthy()

    const reloads = framesOf('conversations').length
    await partner.request('delete_message', { message_id: message.id, mode: 'everyone' })
    await until(() => shownWith(vm, message.id).length === 0)
    await until(() => framesOf('conversations').length > reloads, 4000, 'the list reload')
  })

  test('in another chat: both unread counters rise, the list shows it, no row appears', async () => {
    const { vm } = await signedInStore()
    vm.selectSection('group')
    await vm.selectConversation(vm.conversations.find((c) => c.slug === 'team'))
    const shown = vm.messages.length
    const partner = await connection(admin)
    const direct = vm.conversations.find((c) => c.contact_id === ids().admin.id)
    const contact = vm.contacts.find((c) => c.id === ids().admin.id)
    const before = [vm.unreadCount(contact), vm.unreadCount(direct)]

    const message = await send(partner, direct.id, 'есть минута?')
    await until(() => vm.unreadCount(contact) === before[0] + 1)
    expect(vm.unreadCount(direct)).toBe(before[1] + 1)
    expect(direct.last_message.id).toBe(message.id)
    expect(vm.messages).toHaveLength(shown)
    await until(() => acksOf(message.id).length === 1)

    const reloads = framesOf('conversations').length
    await partner.request('edit_message', {
      message_id: message.id,
      body: 'есть час?',
      link_url: '',
    })
    await until(() => framesOf('conversations').length > reloads, 4000, 'the reload after the edit')
    await partner.request('delete_message', { message_id: message.id, mode: 'everyone' })
    await until(
      () => framesOf('conversations').length > reloads + 1,
      4000,
      'the reload after deletion',
    )
    expect(vm.messages).toHaveLength(shown)
  })

  test('a deleted open conversation closes', async () => {
    const { vm } = await signedInStore()
    vm.selectSection('group')
    await vm.selectConversation(vm.conversations.find((c) => c.slug === 'team'))
    server.control.push(ids().demo.id, 'conversation_deleted', { conversation_id: vm.selected.id })
    await until(() => vm.selected === null)
    expect(vm.messages).toEqual([])
    await until(() => framesOf('conversations').length > 0)
  })
})

describe('desktop notifications', () => {
  test.each([
    { name: 'inside the shell, window without focus', shell: true, focused: false, shows: 1 },
    { name: 'inside the shell, window with focus', shell: true, focused: true, shows: 0 },
    { name: 'inside the shell, chat muted', shell: true, focused: false, muted: true, shows: 0 },
    { name: 'in an ordinary browser', shell: false, focused: false, shows: 0 },
  ])('$name: $shows notification(s)', async ({ shell, focused, muted, shows }) => {
    if (shell) insideShell(true)
    const { PageNotification, shown } = notifications()
    const { vm } = await signedInStore({ focused, Notification: PageNotification })
    vm.selectSection('group')
    await vm.selectConversation(vm.conversations.find((c) => c.slug === 'team'))
    const direct = vm.conversations.find((c) => c.contact_id === ids().admin.id)
    if (muted) {
      const device = await connection(demo)
      await device.request('mute_conversation', { conversation_id: direct.id })
      cleanups.push(() =>
        server.state.world.conversations.get(direct.id).muted.delete(ids().demo.id),
      )
      await vm.loadConversations()
    }
    const partner = await connection(admin)
    const message = await send(partner, direct.id, 'новость')
    await until(() => acksOf(message.id).length === 1)
    await settle()
    const counted = vm.conversations.find((c) => c.id === direct.id)
    expect(counted.last_message.id).toBe(message.id)
    expect(shown).toEqual(shows ? [{ title: admin.name, body: 'новость' }] : [])
  })

  test('an attachment without text from an unnamed sender gets the fallback texts', async () => {
    insideShell(true)
    const { PageNotification, shown } = notifications()
    const { vm } = await signedInStore({ Notification: PageNotification })
    const direct = vm.conversations.find((c) => c.contact_id === ids().admin.id)
    server.control.push(ids().demo.id, 'message', {
      id: 515151,
      conversation_id: direct.id,
      sender_id: ids().admin.id,
      sender_name: '',
      body: '  ',
      attachments: [{ id: 1, file_name: 'a.pdf', mime_type: 'application/pdf', size_bytes: 3 }],
    })
    await until(() => shown.length === 1)
    expect(shown).toEqual([{ title: 'Новое сообщение', body: 'Вам отправили вложение' }])
  })

  test('a refused permission is asked once and then never shows anything', async () => {
    const calls = insideShell(false)
    const { PageNotification, shown } = notifications('denied')
    const { vm } = await signedInStore({ Notification: PageNotification })
    const direct = vm.conversations.find((c) => c.contact_id === ids().admin.id)
    const partner = await connection(admin)
    const first = await send(partner, direct.id, 'раз')
    await until(() => acksOf(first.id).length === 1)
    globalThis[BRIDGE].invoke = async () => true
    const second = await send(partner, direct.id, 'два')
    await until(() => acksOf(second.id).length === 1)
    await settle()
    expect(shown).toEqual([])
    expect(PageNotification.asked).toBe(1)
    expect(
      calls.filter(([command]) => command === 'notification:is_permission_granted'),
    ).toHaveLength(1)
  })

  test('a pin in another chat: toast and notification, the open chat keeps its pins', async () => {
    insideShell(true)
    const { PageNotification, shown } = notifications()
    const { vm, toasts } = await signedInStore({ Notification: PageNotification })
    vm.selectSection('group')
    await vm.selectConversation(vm.conversations.find((c) => c.slug === 'team'))
    await until(() => framesOf('get_pins').length === 1 && vm.pins.length === 1)
    const other = vm.conversations.find((c) => c.slug === 'archive')
    server.control.push(ids().demo.id, 'pin_changed', { conversation_id: other.id, notify: true })
    await until(() => shown.length === 1)
    expect(shown[0]).toEqual({
      title: 'Закреплённое сообщение',
      body: 'В чате закреплено сообщение',
    })
    expect(toasts).toContainEqual({ type: 'info', text: 'В чате закреплено сообщение' })
    expect(framesOf('get_pins')).toHaveLength(1)

    server.control.push(ids().demo.id, 'pin_changed', { conversation_id: vm.selected.id })
    await until(() => framesOf('get_pins').length === 2, 4000, 'the pins reload')
  })
})

describe('wall posts', () => {
  test('an own post is not added to the own wall, is added to the feed, and is never acknowledged', async () => {
    const { vm } = await signedInStore()
    const device = await connection(demo)
    const wall = (await device.request('open_personal', { kind: 'wall' })).data

    await vm.openPersonal('wall')
    const onWall = vm.messages.length
    const post = await send(device, wall.id, 'запись на стене')
    await settle()
    expect(vm.messages).toHaveLength(onWall)
    expect(acksOf(post.id)).toEqual([])

    await vm.selectSection('feed')
    const second = await send(device, wall.id, 'вторая запись')
    await until(() => shownWith(vm, second.id).length === 1)
    expect(shownWith(vm, post.id)).toHaveLength(1)
    expect(acksOf(second.id)).toEqual([])
    expect(vm.conversations.every((c) => c.last_message?.id !== second.id)).toBe(true)
  })
})

describe('presence, links and odd frames', () => {
  test('a contact goes offline with a last-seen time and comes back online', async () => {
    const { vm } = await signedInStore()
    server.presence.enabled = true
    const contact = () => vm.contacts.find((c) => c.id === ids().admin.id)
    const partner = await signedInConnection(server, admin)
    await until(() => contact().online === true)
    const before = Date.now()
    partner.close()
    await until(() => contact().online === false)
    expect(Date.parse(contact().last_seen_at)).toBeGreaterThanOrEqual(before - 1000)
    await connection(admin)
    await until(() => contact().online === true)
    const seen = contact().last_seen_at
    server.control.push(ids().demo.id, 'presence_changed', { user_id: ids().admin.id })
    await settle()
    expect(contact()).toMatchObject({ online: true, last_seen_at: seen })
  })

  test('link cards: applied to shown rows, waiting for later ones, the oldest of 101 forgotten', async () => {
    const { vm } = await signedInStore()
    const chat = await openAdminChat(vm)
    const userId = ids().demo.id
    const card = (n) => ({ url: `https://example.org/${n}`, title: `карточка ${n}` })
    const row = { conversation_id: chat.id, sender_id: ids().admin.id, body: 'ссылка' }

    server.control.push(userId, 'message', { ...row, id: 700000, link_pending: 'shown' })
    await until(() => shownWith(vm, 700000).length === 1)
    server.control.push(userId, 'link_ready', {
      link_pending: 'shown',
      id: 700000,
      link_preview: card('shown'),
    })
    await until(() => shownWith(vm, 700000)[0].link_pending === null)
    expect(shownWith(vm, 700000)[0].link_preview).toEqual(card('shown'))

    for (let i = 0; i < 101; i += 1)
      server.control.push(userId, 'link_ready', {
        link_pending: `t${i}`,
        id: 800000 + i,
        link_preview: card(i),
      })
    // Without a token there is nothing to remember; the kept ones stay.
    server.control.push(userId, 'link_ready', { id: 800000, link_preview: card('none') })
    server.control.push(userId, 'message', { ...row, id: 800000 + 1, link_pending: 't1' })
    server.control.push(userId, 'message', { ...row, id: 800000, link_pending: 't0' })
    await until(() => shownWith(vm, 800000).length === 1)
    await until(() => shownWith(vm, 800001)[0]?.link_pending === null)
    expect(shownWith(vm, 800001)[0].link_preview).toEqual(card(1))
    await settle()
    expect(shownWith(vm, 800000)[0].link_pending).toBe('t0')
    expect(shownWith(vm, 800000)[0].link_preview).toBeUndefined()
  })

  test('events that change one shown message or the previewed view', async () => {
    const { vm } = await signedInStore()
    vm.selectSection('group')
    const team = vm.conversations.find((c) => c.slug === 'team')
    await vm.selectConversation(team)
    const userId = ids().demo.id
    const target = vm.messages.at(-3)
    const reactions = [{ emoji: '👍', count: 2, users: [1, 3] }]
    server.control.push(userId, 'message_reactions_changed', {
      conversation_id: team.id,
      message_id: target.id,
      reactions,
    })
    server.control.push(userId, 'poll_changed', { message_id: target.id })
    server.control.push(userId, 'poll_changed', { message_id: target.id })
    await until(() => target.pollVersion === 2)
    expect(target.reactions).toEqual(reactions)

    const tea = [...server.state.world.conversations.values()].find((c) => c.slug === 'tea')
    await vm.selectConversation({ id: tea.id, kind: 'group', slug: 'tea', joined: false })
    server.control.push(userId, 'preview_changed', {
      conversation_id: tea.id,
      kind: 'members',
      member_count: 9,
    })
    await until(() => vm.selected.member_count === 9)
    server.control.clearLog()
    server.control.push(userId, 'preview_changed', { conversation_id: tea.id, kind: 'message' })
    await until(() => framesOf('history').length === 1, 4000, 'the resync')
  })

  test('frames without the fields a step reads, or of unknown types, change nothing', async () => {
    const warn = vi.spyOn(console, 'warn')
    cleanups.push(() => warn.mockRestore())
    const { vm } = await signedInStore()
    const chat = await openAdminChat(vm)
    const partner = await connection(admin)
    const sent = await send(partner, chat.id, 'на месте')
    await until(() => shownWith(vm, sent.id).length === 1)
    const target = vm.messages.at(-1)
    const shown = JSON.stringify(vm.messages)
    const odd = [
      { type: 'message' },
      { type: 'message', data: [1, 2] },
      { type: 'message', data: { conversation_id: chat.id } },
      { type: 'message', data: { id: 919191, sender_id: ids().admin.id, body: 'куда?' } },
      { type: 'message_edited', data: {} },
      { type: 'message_edited', data: { id: target.id, conversation_id: chat.id } },
      { type: 'message_reactions_changed', data: { conversation_id: chat.id, reactions: [] } },
      {
        type: 'discussion_comment_count_changed',
        data: { post_id: target.id, channel_id: chat.id },
      },
      { type: 'message_deleted', data: { conversation_id: chat.id } },
      { type: 'presence_changed', data: null },
      { type: 'avatar_changed', data: 'x' },
      { type: 'link_ready' },
      { type: 'preview_changed', data: { conversation_id: chat.id } },
      { type: 'no_such_event', data: { id: 1 } },
      { type: 42 },
      'not json at all',
    ]
    for (const frame of odd) server.control.sendRaw(ids().demo.id, frame)
    await settle()
    expect(JSON.stringify(vm.messages)).toBe(shown)
    expect(acksOf(919191)).toEqual([])
    expect(warn).not.toHaveBeenCalled()
  })

  test('a lost link is reported and the store reconnects', async () => {
    const { vm } = await signedInStore()
    server.control.dropSockets(ids().demo.id, 'terminate')
    await until(() => !vm.connected)
    await until(() => vm.connected && vm.signedIn, 4000, 'the reconnect')
  })
})
