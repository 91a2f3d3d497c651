import { afterAll, beforeAll, expect, test } from 'vitest'
import { nextTick, watch } from 'vue'
import { createStore, demoAccounts, startChatServer } from './testing.js'

const { demo } = demoAccounts()
let server

beforeAll(async () => {
  server = await startChatServer()
})
afterAll(() => server.close())

async function signedIn() {
  const made = createStore()
  await made.vm.ready
  Object.assign(made.vm, { endpoint: server.wsUrl, email: demo.email, password: demo.password })
  await made.vm.connect()
  expect(await made.vm.authenticate('login')).toBe(true)
  return made.vm
}

test('remembered groups follow the fresh list; a vanished one is forgotten', async () => {
  const vm = await signedIn()
  const team = vm.conversations.find((c) => c.slug === 'team')
  vm.section = 'group'
  vm.selections = { ...vm.selections, group: { ...team }, channel: { id: -1, kind: 'channel' } }
  vm.selected = vm.selections.group
  await vm.loadConversations()
  expect(vm.selections.group).toBe(vm.conversations.find((c) => c.id === team.id))
  expect(vm.selections.channel).toBeNull()
  expect(vm.selected).toBe(vm.selections.group)
  vm.unmount()
})

test('with the last contact request gone, the requests section gives way to the contacts', async () => {
  const vm = await signedIn()
  expect(vm.contactRequests).toHaveLength(1)
  const [request] = vm.contactRequests
  vm.section = 'requests'
  vm.selectedRequest = request
  server.control.replyNext('contact_requests', { ok: true, data: [] })
  await vm.loadContactRequests()
  expect(vm).toMatchObject({
    section: 'contacts',
    selectedRequest: null,
    selected: null,
    messages: [],
  })
  vm.unmount()
})

test('an older server without "contacts" is named as such', async () => {
  const vm = await signedIn()
  server.control.failNext('contacts', 'unknown_event_type')
  await expect(vm.loadConversations()).rejects.toThrow(
    'Сервер устарел: пересоберите и перезапустите сервер',
  )
  vm.unmount()
})

test('the three lists are asked for at once and taken in order when the first comes late', async () => {
  const vm = await signedIn()
  server.control.clearLog()
  server.control.hold('conversations')
  const loading = vm.loadConversations()
  await server.control.waitForHeld('conversations', 1)
  await server.control.waitForFrame((frame) => frame.type === 'contact_requests')
  expect(server.control.framesOf('contacts')).toHaveLength(1)
  server.control.release('conversations')
  await loading
  expect(vm.conversations.length).toBeGreaterThan(0)
  expect(vm.contacts.length).toBeGreaterThan(0)
  expect(vm.contactRequests).toHaveLength(1)
  vm.unmount()
})

test('a failed first list fails the load without an unhandled rejection from the others', async () => {
  const vm = await signedIn()
  server.control.failNext('conversations', 'internal')
  server.control.failNext('contacts', 'internal')
  server.control.failNext('contact_requests', 'internal')
  await expect(vm.loadConversations()).rejects.toBeTruthy()
  // An unhandled rejection would fail the run after this test.
  await new Promise((resolve) => setTimeout(resolve, 50))
  vm.unmount()
})

test('the three lists reach the screens in one turn, even when the last comes late', async () => {
  const vm = await signedIn()
  const before = vm.conversations
  let turns = 0
  const stop = watch(
    [() => vm.conversations, () => vm.contacts, () => vm.contactRequests],
    () => (turns += 1),
  )
  server.control.hold('contact_requests')
  const loading = vm.loadConversations()
  try {
    await server.control.waitForHeld('contact_requests', 1)
    // The first two replies are in by now; nothing is taken before the third.
    await new Promise((resolve) => setTimeout(resolve, 50))
    expect(vm.conversations).toBe(before)
  } finally {
    server.control.release('contact_requests')
  }
  await loading
  await nextTick()
  expect(vm.conversations).not.toBe(before)
  expect(turns).toBe(1)
  stop()
  vm.unmount()
})

test.each([
  ['conversations', []],
  ['contacts', ['conversations']],
  ['contact_requests', ['conversations', 'contacts']],
])('a failing "%s" rejects and only the lists before it are taken: %j', async (failing, taken) => {
  const vm = await signedIn()
  const lists = {
    conversations: 'conversations',
    contacts: 'contacts',
    contact_requests: 'contactRequests',
  }
  const before = Object.fromEntries(Object.values(lists).map((name) => [name, vm[name]]))
  server.control.failNext(failing, 'internal')
  await expect(vm.loadConversations()).rejects.toMatchObject({ code: 'internal' })
  for (const [type, name] of Object.entries(lists)) {
    if (taken.includes(type)) expect(vm[name], name).not.toBe(before[name])
    else expect(vm[name], name).toBe(before[name])
  }
  vm.unmount()
})
