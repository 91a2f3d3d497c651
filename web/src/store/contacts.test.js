import { describe, expect, test } from 'vitest'
import { freshServerEach, memoryClipboard, scriptedBox, until } from './testing.js'

const fresh = freshServerEach()
const signedInStore = fresh.signedIn
const people = () => fresh.server.state.demo
const framesOf = (type) => fresh.server.control.framesOf(type).map((entry) => entry.frame)
const contactOf = (vm, key) => vm.contacts.find((c) => c.id === people()[key].id)

async function openChat(vm, key) {
  vm.selectSection('contacts')
  await vm.selectConversation(contactOf(vm, key))
  await until(() => !vm.historyLoading, 4000, 'the chat')
  fresh.server.control.clearLog()
}

describe('contact requests', () => {
  test('accepting the last request opens the chat with the new contact', async () => {
    const { vm } = await signedInStore()
    const [request] = vm.contactRequests
    vm.section = 'requests'
    vm.selectedRequest = request
    await vm.decideContactRequest(request, 'accept')
    expect(framesOf('accept_contact_request')[0]).toMatchObject({ user_id: people().vera.id })
    expect(vm.section).toBe('contacts')
    expect(vm.selectedRequest).toBeNull()
    expect(vm.selected).toMatchObject({
      kind: 'direct',
      name: 'Вера Кузнецова',
      contact_id: people().vera.id,
    })
    expect(contactOf(vm, 'vera')).toBeDefined()
  })

  test('blocking a request puts the sender among the blocked; unblocking takes them out', async () => {
    const { vm } = await signedInStore()
    const [request] = vm.contactRequests
    await vm.decideContactRequest(request, 'block')
    expect(framesOf('block_contact_request')).toHaveLength(1)
    expect(vm.contactRequests).toEqual([])
    await vm.loadBlockedUsers()
    expect(vm.blockedUsers.map((user) => user.id)).toEqual([people().vera.id])
    expect(vm.blockedUsersLoading).toBe(false)
    await vm.unblockUser(vm.blockedUsers[0])
    expect(vm.blockedUsers).toEqual([])
    expect(vm.unblockingUserId).toBeNull()
    await vm.loadBlockedUsers()
    expect(vm.blockedUsers).toEqual([])
  })

  test('a refused decision reaches the caller', async () => {
    const { vm } = await signedInStore()
    fresh.server.control.failNext('accept_contact_request', 'request_unavailable')
    await expect(vm.decideContactRequest(vm.contactRequests[0], 'accept')).rejects.toThrow()
  })
})

describe('direct chats', () => {
  test('marking a contact read sends its last message and zeroes its counters', async () => {
    const { vm, toasts } = await signedInStore()
    const anna = contactOf(vm, 'anna')
    anna.unread_count = 5
    await vm.markConversationRead(anna)
    const [frame] = framesOf('mark_read')
    const chat = await vm.directChatFor(anna)
    expect(frame).toMatchObject({ conversation_id: chat.id })
    expect(frame.read_message_id).toBe(chat.last_message.id)
    expect(anna.unread_count).toBe(0)
    expect(toasts).toEqual([{ type: 'success', text: 'Чат отмечен прочитанным' }])
  })

  test('refreshing the open chat keeps shown messages the page lacks, in time order', async () => {
    const { vm, toasts } = await signedInStore()
    await openChat(vm, 'anna')
    const local = { id: 'local-1', created_at: '2000-01-01T00:00:00Z', body: 'старое' }
    vm.messages = [...vm.messages.slice(-3), local]
    await vm.refreshDirectChat(vm.selected)
    expect(framesOf('history')).toHaveLength(1)
    expect(framesOf('conversations')).toHaveLength(1)
    expect(vm.messages).toHaveLength(101)
    expect(vm.messages[0]).toEqual(local)
    const times = vm.messages.map((m) => Date.parse(m.created_at))
    expect(times.every((t, i) => i === 0 || times[i - 1] <= t)).toBe(true)
    expect(toasts).toEqual([{ type: 'success', text: 'Чат обновлён' }])
  })

  test('clearing the open chat empties it here and on the next load', async () => {
    const box = scriptedBox('confirm')
    const { vm, toasts } = await signedInStore({ messageBox: box })
    await openChat(vm, 'boris')
    expect(vm.messages.length).toBeGreaterThan(0)
    await vm.clearDirectChat()
    expect(box.asked[0]).toMatchObject({
      text: 'Скрыть всю историю чата с «Борис Орлов» только у вас? Новые сообщения будут отображаться.',
      title: 'Очистить чат',
      options: { confirmButtonText: 'Очистить' },
    })
    expect(framesOf('clear_direct_chat')[0]).toMatchObject({ user_id: people().boris.id })
    expect(vm.messages).toEqual([])
    expect(toasts).toEqual([{ type: 'success', text: 'История чата очищена' }])
    await vm.selectConversation(contactOf(vm, 'boris'))
    expect(vm.messages).toEqual([])
  })

  test('a dismissed clear sends nothing', async () => {
    const { vm, toasts } = await signedInStore({ messageBox: scriptedBox('cancel') })
    await openChat(vm, 'boris')
    const shown = vm.messages.length
    await vm.clearDirectChat()
    expect(framesOf('clear_direct_chat')).toEqual([])
    expect(vm.messages).toHaveLength(shown)
    expect(toasts).toEqual([])
  })

  test.each([
    [true, 'Контакт удалён и заблокирован', [(people) => people.boris.id]],
    [false, 'Контакт удалён', []],
  ])('deleting the open contact (block %s) closes the chat', async (block, text, blocked) => {
    const { vm, toasts } = await signedInStore()
    await openChat(vm, 'boris')
    vm.deleteContact()
    expect(vm).toMatchObject({ deleteContactDialogOpen: true, blockDeletedContact: false })
    vm.blockDeletedContact = block
    await vm.confirmDeleteContact()
    expect(framesOf('delete_contact')[0]).toMatchObject({
      user_id: people().boris.id,
      block_user: block,
    })
    expect(vm).toMatchObject({
      selected: null,
      messages: [],
      deleteContactDialogOpen: false,
      deleteContactItem: null,
      deletingContact: false,
    })
    expect(contactOf(vm, 'boris')).toBeUndefined()
    expect(toasts).toEqual([{ type: 'success', text }])
    await vm.loadBlockedUsers()
    expect(vm.blockedUsers.map((user) => user.id)).toEqual(blocked.map((id) => id(people())))
  })
})

describe('member profile', () => {
  test('a stranger is offered as a contact; after adding, the same profile is full', async () => {
    const { vm } = await signedInStore()
    await vm.openMember(people().vera.id)
    expect(vm.member).toMatchObject({ id: people().vera.id, full: false })
    expect(vm.memberBusy).toBe(false)
    await vm.memberAction()
    expect(framesOf('add_contact')[0]).toMatchObject({ user_id: people().vera.id })
    expect(vm.member).toMatchObject({ id: people().vera.id, full: true })
    expect(contactOf(vm, 'vera')).toBeDefined()
  })

  test('the wall subscription flips; a profile without one is left alone', async () => {
    const { vm, toasts } = await signedInStore()
    await vm.openMember(people().vera.id)
    const before = vm.member.wall_subscribed
    expect(typeof before).toBe('boolean')
    await vm.toggleWallSubscription()
    expect(framesOf(before ? 'unsubscribe_wall' : 'subscribe_wall')).toHaveLength(1)
    expect(vm.member.wall_subscribed).toBe(!before)
    await vm.openMember(people().vera.id)
    expect(vm.member.wall_subscribed).toBe(!before)

    await vm.openMember(people().anna.id)
    expect(vm.member.wall_subscribed).toBeNull()
    fresh.server.control.clearLog()
    await vm.toggleWallSubscription()
    expect(framesOf('subscribe_wall')).toEqual([])
    expect(framesOf('unsubscribe_wall')).toEqual([])
    expect(toasts).toEqual([])
  })

  test('more posts are asked for before the last kept one and added after it', async () => {
    const { vm } = await signedInStore()
    await vm.openMember(people().anna.id)
    const first = vm.member.posts.map((post) => post.id)
    expect(first.length).toBeGreaterThan(1)
    fresh.server.control.replyNext('member_profile', {
      ok: true,
      data: { ...vm.member, posts: [{ id: -1, body: 'старый пост' }] },
    })
    await vm.openMember(people().anna.id, true)
    expect(framesOf('member_profile').at(-1)).toMatchObject({ before_id: first.at(-1) })
    expect(vm.member.posts.map((post) => post.id)).toEqual([...first, -1])
  })

  test('a full profile opens the direct chat with that person', async () => {
    const { vm } = await signedInStore()
    await vm.openMember(people().anna.id)
    await vm.memberAction()
    expect(vm.member).toBeNull()
    expect(vm.section).toBe('contacts')
    expect(vm.selected).toMatchObject({ kind: 'direct', contact_id: people().anna.id })
  })

  test('a profile that fails to load is closed and the failure shown', async () => {
    const { vm, toasts } = await signedInStore()
    fresh.server.control.failNext('member_profile', 'user_not_found')
    await vm.openMember(999999)
    expect(vm.member).toBeNull()
    expect(vm.memberBusy).toBe(false)
    expect(toasts).toHaveLength(1)
    expect(toasts[0].type).toBe('error')
  })
})

test('user and tag lookups answer lists; their failures reach the caller', async () => {
  const { vm } = await signedInStore()
  const users = await vm.searchMentionUsers('anna')
  expect(users.map((user) => user.email)).toContain('anna@quillet.local')
  expect(await vm.searchTags('диз')).toContain('дизайн')
  fresh.server.control.failNext('search_users', 'internal_error')
  await expect(vm.searchMentionUsers('anna')).rejects.toThrow()
})

test('adding the previewed person opens the chat with the new contact', async () => {
  const { vm } = await signedInStore()
  const vera = people().vera
  vm.selectSection('contacts')
  vm.selected = {
    id: 0,
    kind: 'direct',
    contact_preview: true,
    contact_id: vera.id,
    name: vera.name,
    email: vera.email,
  }
  await vm.addPreviewContact()
  expect(framesOf('add_contact')[0]).toMatchObject({ user_id: vera.id })
  expect(vm.selected).toMatchObject({ kind: 'direct', contact_id: vera.id })
  expect(vm.selected.contact_preview).toBeFalsy()
  expect(vm.joining).toBe(false)
})

test('the bot tag is the details link of a bot chat', async () => {
  const clipboard = memoryClipboard()
  const { vm, toasts } = await signedInStore({ clipboard })
  vm.selectSection('contacts')
  await vm.selectConversation(vm.contacts.find((c) => c.system_bot))
  expect(vm.detailsLink).toBe('@BotMaster')
  await vm.copyDetailsLink()
  expect(clipboard.text).toBe('@BotMaster')
  expect(toasts.at(-1)).toEqual({ type: 'success', text: 'Тег скопирован' })
})

test('signing out closes the member profile', async () => {
  const { vm } = await signedInStore()
  await vm.openMember(people().anna.id)
  expect(vm.member).not.toBeNull()
  vm.signedIn = false
  await until(() => vm.member === null, 2000, 'the profile to close')
})
