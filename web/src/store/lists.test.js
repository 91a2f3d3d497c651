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
