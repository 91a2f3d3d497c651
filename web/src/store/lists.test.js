import { afterAll, beforeAll, expect, test } from 'vitest'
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
