// Contacts and their direct chats, contact requests, blocked people, the member
// profile with its wall subscription, and the composer's user and tag lookups.

import { watch } from 'vue'
import { errorText } from '../connection/errors.js'
import { asking } from './asking.js'
import { isContact } from './history.js'

const isDirect = (record) => Boolean(record) && (!record.kind || record.kind === 'direct')
const contactIdOf = (record) => record.contact_id ?? record.id
const byTime = (a, b) => Date.parse(a.created_at) - Date.parse(b.created_at)

export function installContacts(vm, ctx) {
  const { requests, versions } = ctx
  const ask = asking(ctx.messageBox)
  const fail = (failure) => ctx.toast('error', errorText(failure))
  const register = (list) => {
    for (const entry of list) vm.prepareAdminAvatar?.(entry)
  }
  const contactById = (id) => vm.contacts.find((contact) => contact.id === id)

  async function decideContactRequest(request, decision) {
    const accept = decision === 'accept'
    const userId = request.sender_id
    await requests.send(accept ? 'accept_contact_request' : 'block_contact_request', {
      user_id: userId,
    })
    vm.selectedRequest = null
    await vm.loadContactRequests()
    await vm.loadConversations()
    if (!accept) {
      if (vm.contactRequests.length) vm.section = 'requests'
      return
    }
    vm.section = 'contacts'
    const contact = contactById(userId)
    if (!contact) return
    const chat = await requests.record('open_direct', { user_id: userId })
    await vm.selectConversation({ ...chat, kind: 'direct', name: contact.name, contact_id: userId })
  }

  async function loadBlockedUsers() {
    vm.blockedUsersLoading = true
    try {
      vm.blockedUsers = await requests.list('blocked_users')
      register(vm.blockedUsers)
    } catch (failure) {
      fail(failure)
    } finally {
      vm.blockedUsersLoading = false
    }
  }

  async function unblockUser(user) {
    vm.unblockingUserId = user.id
    try {
      await requests.send('unblock_user', { user_id: user.id })
      vm.blockedUsers = vm.blockedUsers.filter((entry) => entry.id !== user.id)
    } catch (failure) {
      fail(failure)
    } finally {
      vm.unblockingUserId = null
    }
  }

  async function directChatFor(record) {
    if (!record) return null
    if (record.kind === 'direct' && record.contact_id !== undefined) return record
    // Contacts come with the kind "direct" too: their own id is the person's.
    const userId = isContact(record) ? record.id : record.contact_id
    if (userId === undefined || userId === '') return null
    const chat = await requests.record('open_direct', { user_id: userId })
    const contact = contactById(userId)
    return {
      ...chat,
      name: contact?.name ?? record.name,
      contact_id: userId,
      avatar_url: contact?.avatar_url ?? contact?.avatar,
    }
  }

  async function markConversationRead(record) {
    if (!record || record.joined === false) return
    try {
      const chat = isDirect(record)
        ? await directChatFor(record)
        : (vm.conversations.find((entry) => entry.id === record.id) ?? record)
      if (!chat) return
      const entry = vm.conversations.find((item) => item.id === chat.id) ?? chat
      const last = entry.last_message ?? chat.last_message
      if (last) {
        await requests.send('mark_read', { conversation_id: chat.id, read_message_id: last.id })
        entry.read_message_id = last.id
      }
      entry.unread_count = 0
      const contact = chat.contact_id !== undefined ? contactById(chat.contact_id) : null
      if (contact) contact.unread_count = 0
      if (vm.selected?.id === chat.id) {
        vm.selected.unread_count = 0
        if (last) vm.selected.read_message_id = last.id
      }
      ctx.toast('success', 'Чат отмечен прочитанным')
    } catch (failure) {
      fail(failure)
    }
  }

  async function refreshDirectChat(record) {
    if (!isDirect(record)) return
    try {
      const chat = await directChatFor(record)
      if (!chat) return
      const [page] = await Promise.all([
        requests.list('history', { conversation_id: chat.id }),
        vm.loadConversations(),
      ])
      if (vm.selected?.id === chat.id) {
        const onPage = new Set(page.map((message) => message.id))
        const kept = vm.messages.filter((message) => !onPage.has(message.id))
        vm.messages = [...page, ...kept].sort(byTime)
      }
      ctx.toast('success', 'Чат обновлён')
    } catch (failure) {
      fail(failure)
    }
  }

  async function clearDirectChat(record = vm.selected) {
    if (!isDirect(record)) return
    try {
      const text = `Скрыть всю историю чата с «${record.name}» только у вас? Новые сообщения будут отображаться.`
      if (!(await ask.confirm(text, 'Очистить чат', 'Очистить'))) return
      const userId = contactIdOf(record)
      await requests.send('clear_direct_chat', { user_id: userId })
      if (vm.selected?.kind === 'direct' && vm.selected.contact_id === userId) {
        vm.messages = []
        vm.pins = []
        vm.pinIndex = 0
        vm.loadPins()
      }
      await vm.loadConversations()
      ctx.toast('success', 'История чата очищена')
    } catch (failure) {
      fail(failure)
    }
  }

  function deleteContact(record = vm.selected) {
    if (!isDirect(record)) return
    vm.deleteContactItem = record
    vm.blockDeletedContact = false
    vm.deleteContactDialogOpen = true
  }

  async function confirmDeleteContact() {
    const item = vm.deleteContactItem
    if (!item || vm.deletingContact) return
    vm.deletingContact = true
    const userId = contactIdOf(item)
    const block = vm.blockDeletedContact === true
    try {
      await requests.send('delete_contact', { user_id: userId, block_user: block })
      vm.deleteContactDialogOpen = false
      vm.deleteContactItem = null
      vm.blockDeletedContact = false
      vm.contacts = vm.contacts.filter((contact) => contact.id !== userId)
      vm.selections = { ...vm.selections, contacts: null }
      if (vm.selected?.kind === 'direct' && vm.selected.contact_id === userId) {
        vm.selected = null
        vm.messages = []
      }
      await vm.loadConversations()
      ctx.toast('success', block ? 'Контакт удалён и заблокирован' : 'Контакт удалён')
    } catch (failure) {
      fail(failure)
    } finally {
      vm.deletingContact = false
    }
  }

  async function addPreviewContact() {
    const open = vm.selected
    if (!open?.contact_preview || vm.joining) return
    const version = versions.navigation
    vm.joining = true
    try {
      await requests.send('add_contact', { user_id: open.contact_id })
      await vm.loadConversations()
      if (vm.selected === open && versions.navigation === version) {
        const { contact_id: id, name, email } = open
        await vm.selectConversation(contactById(id) ?? { id, name, email })
      }
    } catch (failure) {
      fail(failure)
    } finally {
      vm.joining = false
    }
  }

  async function openMember(userId, more = false) {
    const version = ++versions.member
    const current = () => versions.member === version
    const kept = more ? (vm.member?.posts ?? []) : []
    vm.memberBusy = true
    try {
      const reply = await requests.record('member_profile', {
        user_id: userId,
        before_id: kept.at(-1)?.id,
      })
      if (!current()) return
      const posts = reply?.posts ?? []
      vm.member = more && reply?.full ? { ...reply, posts: [...kept, ...posts] } : reply
      if (reply) vm.prepareAdminAvatar?.(reply)
    } catch (failure) {
      if (!current()) return
      closeMember()
      fail(failure)
    } finally {
      if (current()) vm.memberBusy = false
    }
  }

  function closeMember() {
    versions.member += 1
    vm.member = null
    vm.memberBusy = false
  }

  async function memberAction() {
    const profile = vm.member
    if (!profile) return
    if (profile.full) {
      closeMember()
      vm.section = 'contacts'
      await vm.selectConversation(profile)
      return
    }
    vm.memberBusy = true
    try {
      await requests.send('add_contact', { user_id: profile.id })
      await vm.loadConversations()
      if (vm.member === profile) await openMember(profile.id)
    } catch (failure) {
      fail(failure)
    } finally {
      vm.memberBusy = false
    }
  }

  async function toggleWallSubscription() {
    const profile = vm.member
    if (!profile || vm.memberBusy || typeof profile.wall_subscribed !== 'boolean') return
    const version = versions.member
    const current = () => versions.member === version
    const on = !profile.wall_subscribed
    vm.memberBusy = true
    try {
      await requests.send(on ? 'subscribe_wall' : 'unsubscribe_wall', { user_id: profile.id })
      if (current()) vm.member.wall_subscribed = on
    } catch {
      ctx.toast('error', 'Не удалось изменить уведомления о постах')
    } finally {
      if (current()) vm.memberBusy = false
    }
  }

  // Failures reach the composer, which decides what to show.
  const searchMentionUsers = (text) => requests.list('search_users', { email: text })
  const searchTags = (prefix) => requests.list('tag_suggestions', { tag: prefix })

  watch([() => vm.signedIn, () => vm.activeProfile], closeMember)

  Object.assign(vm, {
    decideContactRequest,
    loadBlockedUsers,
    unblockUser,
    directChatFor,
    markConversationRead,
    refreshDirectChat,
    clearDirectChat,
    deleteContact,
    confirmDeleteContact,
    addPreviewContact,
    openMember,
    closeMember,
    memberAction,
    toggleWallSubscription,
    searchMentionUsers,
    searchTags,
  })
}
