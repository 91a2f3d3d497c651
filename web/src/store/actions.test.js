import { afterEach, beforeEach, describe, expect, test } from 'vitest'
import {
  findBySlug,
  findMessage,
  world as worldOf,
} from '../../../testing/chat-server/src/world.js'
import { pinActions } from './actions.js'
import { ROW_PREFIX } from './reading.js'
import { signedInStore as signedIn, startChatServer, until } from './testing.js'

let server
const stores = []

// Every test changes pins and messages, so each gets a freshly seeded world.
beforeEach(async () => {
  server = await startChatServer()
})
afterEach(async () => {
  for (const vm of stores.splice(0)) vm.unmount()
  await server.close()
})

const demo = () => server.state.demo.demo
const framesOf = (type) => server.control.framesOf(type).map((entry) => entry.frame)
const entry = (vm, slug) => vm.conversations.find((c) => c.slug === slug)
const stored = (slug) => worldOf(server.state).byConversation.get(findBySlug(server.state, slug).id)

// Answers every confirmation box with `answer` ("confirm", "cancel" or "close").
function answering(answer) {
  const asked = []
  const confirm = async (text, title, options) => {
    asked.push({ text, title, options })
    if (answer !== 'confirm') throw answer
  }
  return { asked, confirm }
}

// A timeline whose rows are the shown messages; a flashed row records its id.
function pageTimeline(vm) {
  const flashed = []
  const box = { top: 0, bottom: 0 }
  const row = (message) => ({
    id: ROW_PREFIX + message.id,
    getBoundingClientRect: () => box,
    scrollIntoView() {},
    animate: () => flashed.push(message.id),
  })
  vm.timeline = {
    querySelectorAll: () => vm.messages.map(row),
    getBoundingClientRect: () => box,
    scrollTop: 0,
    scrollHeight: 0,
    clientHeight: 0,
  }
  return flashed
}

async function openChat(slug, { answer = 'confirm', ...options } = {}) {
  const box = answering(answer)
  const made = await signedIn(server, {
    confirm: box.confirm,
    ...options,
    track: (vm) => stores.push(vm),
  })
  const { vm } = made
  const kind = findBySlug(server.state, slug).kind
  vm.selectSection(kind)
  await vm.selectConversation(entry(vm, slug))
  await until(() => !vm.historyLoading && framesOf('get_pins').length, 4000, 'the chat')
  made.toasts.length = 0
  return { ...made, asked: box.asked, flashed: pageTimeline(vm) }
}

describe('which chats have pins', () => {
  const anna = () => server.state.demo.anna
  test.each([
    ['an owned group', 'group', (vm) => entry(vm, 'team'), true, true],
    ["another member's group", 'group', (vm) => entry(vm, 'archive'), true, false],
    ["another member's channel", 'channel', (vm) => entry(vm, 'news'), true, false],
    [
      'a direct chat',
      'contacts',
      (vm) => vm.contacts.find((c) => c.email === anna().email),
      true,
      true,
    ],
    ['a contact request', 'requests', (vm) => vm.contactRequests[0], false, false],
  ])('%s', async (_, section, pick, hasPins, canPin) => {
    const { vm } = await signedIn(server, { track: (made) => stores.push(made) })
    vm.selectSection(section)
    await until(() => pick(vm), 2000, 'the entry')
    await vm.selectConversation(pick(vm))
    await until(() => !vm.historyLoading, 2000, 'the history')
    expect(vm.pinChat !== null).toBe(hasPins)
    expect(vm.canPin).toBe(canPin)
    expect(framesOf('get_pins')).toHaveLength(hasPins ? 1 : 0)
  })
})

describe('pin changes', () => {
  // The demo world's team chat has one shared pin; the demo user owns the chat.
  const pinAsk = (text) => ({ text, title: 'Закреплённые сообщения' })
  test.each([
    ['pinPersonal', 'newest', 'confirm', null, { mode: 'personal' }, 2],
    ['hidePin', 'pin', 'confirm', null, { mode: 'hide' }, 0],
    [
      'unpinShared',
      'pin',
      'confirm',
      'Открепить сообщение у всех участников?',
      { mode: 'shared' },
      0,
    ],
    ['unpinShared', 'pin', 'close', 'Открепить сообщение у всех участников?', null, 1],
    [
      'clearShared',
      'none',
      'confirm',
      'Открепить все общие сообщения у всех участников?',
      { mode: 'shared' },
      0,
    ],
    ['clearPersonal', 'none', 'cancel', 'Снять все ваши личные закрепления?', null, 1],
    [
      'hideAll',
      'none',
      'confirm',
      'Скрыть все общие закрепления только у вас?',
      { mode: 'hide' },
      0,
    ],
  ])('%s on %s, box answered %s', async (action, which, answer, ask, sent, pinsAfter) => {
    const { vm, asked, toasts } = await openChat('team', { answer })
    expect(vm.canPin).toBe(true)
    expect(vm.pins).toHaveLength(1)
    const message = { newest: vm.messages.at(-1), pin: vm.pinned, none: undefined }[which]
    server.control.clearLog()
    await vm.handleMessageAction(action, message)

    expect(asked).toEqual(ask ? [expect.objectContaining(pinAsk(ask))] : [])
    const request = framesOf(pinActions[action].request)
    if (!sent) {
      expect(request).toEqual([])
    } else {
      expect(request).toHaveLength(1)
      expect(request[0]).toMatchObject({ conversation_id: vm.selected.id, ...sent })
      if (message) expect(request[0].message_id).toBe(message.id)
      else expect(request[0]).not.toHaveProperty('message_id')
    }
    await until(() => vm.pins.length === pinsAfter, 2000, `${pinsAfter} pins`)
    expect(toasts).toEqual([])
  })

  test('a refused change says so; a channel member may not pin for everyone', async () => {
    const { vm, toasts } = await openChat('news')
    expect(vm.canPin).toBe(false)
    await vm.handleMessageAction('pinShared', vm.messages.at(-1))
    expect(toasts).toEqual([{ type: 'error', text: 'Не удалось изменить закрепления' }])
    expect(findMessage(server.state, vm.messages.at(-1).id).pins.shared).toBe(false)
  })
})

describe('pinned bar', () => {
  // Two more pins for the demo user: one among the loaded rows, one far back.
  function addPins() {
    const team = stored('team')
    team.at(-20).pins.personal.add(demo().id)
    team[3].pins.personal.add(demo().id)
    return [team.at(-5).id, team.at(-20).id, team[3].id]
  }

  test('clicks walk through the pins, paging back to one beyond the history', async () => {
    const expected = addPins()
    const { vm, flashed } = await openChat('team')
    await until(() => vm.pins.length === 3, 2000, 'three pins')
    expect(vm.pins.map((pin) => pin.id)).toEqual(expected)
    expect(vm.messages.some((m) => m.id === expected[2])).toBe(false)

    for (let click = 0; click < 4; click += 1) await vm.navigatePin()
    expect(flashed).toEqual([...expected, expected[0]])
    expect(vm.pinned.id).toBe(expected[0])
    expect(framesOf('history').length).toBeGreaterThan(1)
  })

  test('a target that is not in the history pages to its end and says so', async () => {
    const { vm, flashed, toasts } = await openChat('team')
    await vm.navigatePin(vm.pinned, 999_999)
    expect(vm.hasOlder).toBe(false)
    expect(flashed).toEqual([])
    expect(toasts).toEqual([{ type: 'info', text: 'Сообщение недоступно' }])
  })

  test('a new first pin brings the bar back to the first pin', async () => {
    addPins()
    const { vm } = await openChat('team')
    await until(() => vm.pins.length === 3, 2000, 'three pins')
    await vm.navigatePin(vm.pins[1])
    expect(vm.pinIndex).toBe(1)
    await vm.handleMessageAction('pinPersonal', vm.messages.at(-1))
    await until(() => vm.pins.length === 4, 2000, 'four pins')
    expect(vm.pinIndex).toBe(0)
    expect(vm.pinned.id).toBe(vm.messages.at(-1).id)
  })
})

describe('deleting', () => {
  test.each([
    ['own, "У всех"', 'confirm', true, 'everyone'],
    ['own, "Только у меня"', 'cancel', true, 'me'],
    ['own, box closed', 'close', true, null],
    ["another member's", 'close', false, 'me'],
  ])('%s', async (_, answer, own, mode) => {
    const { vm, asked, toasts } = await openChat('team', { answer })
    const message = vm.messages.findLast((m) => (m.sender_id === demo().id) === own)
    await vm.handleMessageAction('delete', message)

    expect(asked.map((box) => box.title)).toEqual(own ? ['Удалить сообщение'] : [])
    const sent = framesOf('delete_message')
    expect(sent.map((frame) => frame.mode)).toEqual(mode ? [mode] : [])
    expect(vm.messages.some((m) => m.id === message.id)).toBe(!mode)
    const kept = findMessage(server.state, message.id)
    if (mode === 'everyone') expect(kept).toBeFalsy()
    else expect(kept?.hiddenFor.has(demo().id)).toBe(mode === 'me')
    expect(toasts).toEqual([])
  })
})

describe('forwarding', () => {
  test('forwarding to a contact opens that chat in the contacts section and flashes the copy', async () => {
    const { vm, toasts, flashed } = await openChat('team')
    const boris = vm.forwardContacts.find((c) => c.email === server.state.demo.boris.email)
    const source = vm.messages.at(-1)
    vm.handleMessageAction('forward', source)
    expect(vm.forwardMessageId).toBe(source.id)
    await vm.forwardTo(boris)

    expect(vm.forwardMessageId).toBe(null)
    expect(toasts).toEqual([{ type: 'success', text: `Переслано: ${boris.name}` }])
    expect(vm.section).toBe('contacts')
    expect(vm.selected).toMatchObject({ kind: 'direct', contact_id: boris.id })
    const copy = vm.messages.at(-1)
    expect(copy).toMatchObject({ body: source.body, conversation_id: vm.selected.id })
    expect(flashed).toEqual([copy.id])
  })

  test('forwarding into the open chat appends the copy there', async () => {
    const { vm, flashed } = await openChat('team')
    const boris = vm.forwardContacts.find((c) => c.email === server.state.demo.boris.email)
    vm.selectSection('contacts')
    await vm.selectConversation(boris)
    await until(() => !vm.historyLoading, 2000, 'the direct chat')
    const open = vm.selected
    vm.handleMessageAction('forward', vm.messages[0])
    await vm.forwardTo(boris)
    expect(vm.selected).toBe(open)
    expect(vm.messages.filter((m) => m.body === vm.messages[0].body)).toHaveLength(2)
    expect(flashed).toEqual([vm.messages.at(-1).id])
  })

  test('a dialog closed while the copy is made shows nothing more', async () => {
    const { vm, toasts } = await openChat('team')
    const boris = vm.forwardContacts.find((c) => c.email === server.state.demo.boris.email)
    vm.forwardMessageId = vm.messages.at(-1).id
    const sending = vm.forwardTo(boris)
    vm.forwardMessageId = null
    await sending
    expect(framesOf('forward_message')).toHaveLength(1)
    expect(vm.selected.slug).toBe('team')
    expect(toasts).toEqual([])
  })
})

describe('reactions and the composer actions', () => {
  test('a reaction shows the server reactions; a refused one its error', async () => {
    const { vm, toasts } = await openChat('team')
    const message = vm.messages.at(-1)
    await vm.toggleMessageReaction(message, '👍')
    expect(vm.messages.at(-1).reactions).toEqual([
      expect.objectContaining({ emoji: '👍', count: 1 }),
    ])
    await vm.toggleMessageReaction(message, '👍')
    expect(vm.messages.at(-1).reactions ?? []).toEqual([])
    await vm.toggleMessageReaction(message, 'abc')
    expect(toasts).toHaveLength(1)
    expect(toasts[0].type).toBe('error')
  })

  test.each([
    ['reply', { replyingMessage: 'message', editingMessage: null }],
    ['edit', { editingMessage: 'message', replyingMessage: null, draft: 'body' }],
  ])('%s fills the composer', async (action, expected) => {
    const { vm } = await openChat('team')
    const message = vm.messages.findLast((m) => m.sender_id === demo().id)
    vm.handleMessageAction(action === 'reply' ? 'edit' : 'reply', vm.messages.at(-2))
    vm.handleMessageAction(action, message)
    const value = (v) => (v === 'message' ? message : v === 'body' ? message.body : v)
    for (const [key, v] of Object.entries(expected)) expect(vm[key]).toEqual(value(v))
  })

  test.each([
    ['works', async () => {}, { type: 'success', text: 'Текст скопирован' }],
    [
      'is refused',
      async () => Promise.reject(new Error('denied')),
      { type: 'error', text: 'Не удалось скопировать текст' },
    ],
  ])('copying when the clipboard %s', async (_, writeText, shown) => {
    const written = []
    const clipboard = { writeText: (text) => (written.push(text), writeText()) }
    const { vm, toasts } = await openChat('team', { clipboard })
    await vm.handleMessageAction('copy', vm.messages.at(-1))
    expect(written).toEqual([vm.messages.at(-1).body])
    expect(toasts).toEqual([shown])
  })
})
