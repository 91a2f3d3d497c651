// Opening views and pages of their history, bringing the shown list up to
// date after a gap, and the last message of each conversation.

import { nextTick, reactive, toRaw, watch } from 'vue'
import { errorText } from '../connection/errors.js'
import { ROW_PREFIX } from './reading.js'

export const PAGE_SIZE = 100

// Where the entry with `id` sits in a list (-1: nowhere). Incoming messages
// look up their conversation and sender many times a second, so positions are
// remembered per list and checked on use; a stale or missing one re-reads it.
const positions = new WeakMap()
export function positionOf(list, id) {
  const plain = toRaw(list)
  const at = positions.get(plain)?.get(id)
  if (at !== undefined && plain[at]?.id === id) return at
  const fresh = new Map()
  plain.forEach((entry, index) => {
    if (entry && !fresh.has(entry.id)) fresh.set(entry.id, index)
  })
  positions.set(plain, fresh)
  return fresh.get(id) ?? -1
}

// The entry with `id` of a list member of the store, reactive, or null; found
// on the plain state, since incoming messages need no tracking.
export function storeEntry(vm, listName, id) {
  const list = toRaw(vm)[listName]
  const at = Array.isArray(list) ? positionOf(list, id) : -1
  return at < 0 ? null : reactive(list[at])
}

export const feedRecord = Object.freeze({ id: 'feed', kind: 'feed', name: 'Общая лента' })

// In the contacts section a row is a contact unless it is a direct chat
// already: contacts may carry the kind "direct" too, but never a partner id.
export const isContact = (record) =>
  !record.kind || (record.kind === 'direct' && record.contact_id === undefined)

export function installHistory(vm, ctx) {
  const { requests, internal } = ctx
  const versions = ctx.versions
  const { rowById, timelineTop, captureReadAnchor, restoreReadAnchor, onTimelineScroll } =
    ctx.reading
  const nextFrame = ctx.reading.nextFrame
  let resyncRun = null

  const isOwn = (message) => message?.sender_id === vm.userId
  const registerSenders = (list) => {
    for (const message of list) vm.registerSender?.(message)
  }

  function setLastMessage(message) {
    if (!message) return
    const entry = storeEntry(vm, 'conversations', message.conversation_id)
    if (entry) entry.last_message = message
    const open = toRaw(vm).selected
    if (open && open.id === message.conversation_id) vm.selected.last_message = message
  }

  // ---- opening and paging ---------------------------------------------------

  function loadPage(record, beforeId) {
    if (record.kind === 'tag')
      return requests.list('tag_posts', { tag: record.tag, before_id: beforeId })
    if (record.kind === 'feed') return requests.list('feed', { before_id: beforeId })
    return requests.list('history', { conversation_id: record.id, before_id: beforeId })
  }

  const cancelMessageAction = () => {
    vm.editingMessage = null
    vm.replyingMessage = null
    vm.draft = ''
  }

  async function openContact(contact) {
    const reply = await requests.record('open_direct', { user_id: contact.id })
    const record = {
      ...reply,
      email: contact.email,
      name: contact.name,
      contact_id: contact.id,
      avatar_url: contact.avatar_url ?? contact.avatar,
    }
    // The picture is the person's: registered under the contact's id, not the chat's.
    vm.prepareAdminAvatar?.({ id: contact.id, avatar_url: record.avatar_url })
    return record
  }

  async function selectConversation(given) {
    if (!given) return
    internal.discussionFrame = null
    vm.detailsOpen = false
    vm.selectedRequest = null
    cancelMessageAction()
    internal.restoringScroll = false
    vm.hasOlder = false

    const section = vm.section
    const v = ++versions.navigation
    const current = () => versions.navigation === v
    let record = given
    if (section === 'requests') {
      record = { ...given, id: given.conversation_id, kind: 'direct', contact_id: given.sender_id }
    } else if (section === 'contacts' && isContact(given)) {
      try {
        record = await openContact(given)
      } catch (failure) {
        ctx.toast('error', errorText(failure))
        return
      }
    }
    if (!current() || vm.section !== section) return

    if (section in vm.selections) vm.selections = { ...vm.selections, [section]: record }
    vm.selected = record
    vm.chatCommands = []
    vm.commandsOpen = false
    vm.dialogBot = null
    if (record.kind === 'direct' && !record.contact_preview && !record.system_bot)
      vm.refreshDialogBot?.()
    vm.historyLoading = true
    internal.stickToBottom = false
    internal.anchorHeld = false
    internal.centring = null
    internal.lastMarkedId = ''
    vm.pendingReadAnchor = null
    vm.messages = []
    vm.discussion = null
    vm.draft = ''
    vm.pendingFiles = []
    if (record.contact_preview) {
      vm.historyLoading = false
      return
    }

    const still = () => current() && vm.selected?.id === record.id
    let page
    try {
      page = await loadPage(record)
      if (!still()) return
      vm.messages = record.kind === 'tag' ? page : [...page].reverse()
      vm.hasOlder = page.length === PAGE_SIZE
      if (record.kind === 'discussion') {
        vm.discussion = await requests.record('discussion_info', { conversation_id: record.id })
        if (!current()) return
      }
    } catch (failure) {
      ctx.toast('error', errorText(failure))
      if (still()) {
        vm.historyLoading = false
        internal.stickToBottom = false
      }
      return
    }
    registerSenders(page)
    if (record.joined !== false && record.kind !== 'feed' && record.kind !== 'tag') {
      for (const message of page) {
        if (!isOwn(message))
          requests.send('message_delivered', { message_id: message.id }).catch(() => {})
      }
    }
    await placeFirstPage(record, page, still)
  }

  // Opens at the top (tag views), at the bottom, or with the last-read row centred.
  async function placeFirstPage(record, page, still) {
    await nextTick()
    if (!still()) return
    const timeline = vm.timeline
    if (!timeline) {
      vm.historyLoading = false
      return
    }
    internal.restoringScroll = true
    const readId = record.read_message_id
    const readRow = readId !== undefined && readId !== '' ? rowById(ROW_PREFIX + readId) : null
    let stuck = !readRow || page[0]?.id === readId
    if (record.kind === 'tag') {
      stuck = false
      timeline.scrollTop = 0
    } else if (stuck) {
      timeline.scrollTop = timeline.scrollHeight
    } else {
      const row = readRow.getBoundingClientRect()
      timeline.scrollTop += row.top - timelineTop() - timeline.clientHeight / 2 + row.height / 2
    }
    internal.stickToBottom = stuck
    vm.pendingReadAnchor = captureReadAnchor()
    internal.anchorHeld = Boolean(vm.pendingReadAnchor) && !stuck
    // The rows are laid out and in place: the first frame shows them without
    // the spinner. Scrolling counts as the user's only after that frame, once
    // the browser has reported the scroll made here.
    vm.historyLoading = false
    nextFrame(() => {
      if (!still()) return
      restoreReadAnchor()
      internal.restoringScroll = false
      onTimelineScroll()
    })
  }

  function closeConversation() {
    versions.navigation += 1
    vm.historyLoading = false
    vm.detailsOpen = false
    vm.selected = null
    vm.selectedRequest = null
    vm.messages = []
    vm.draft = ''
    vm.pendingFiles = []
  }

  function selectSection(id) {
    const changed = id !== vm.section
    if (changed) internal.discussionFrame = null
    vm.detailsOpen = false
    if (id === 'feed') {
      vm.section = 'feed'
      return selectConversation(feedRecord)
    }
    let opened
    if (changed) {
      closeConversation()
      vm.section = id
      const remembered = vm.selections[id]
      if (!vm.mobile && remembered) opened = selectConversation(remembered)
    }
    vm.searchQuery = ''
    return opened
  }

  function openItem(item) {
    if (!item) return undefined
    if (item.directoryUser) return vm.openMessageLink?.('user', item.email)
    if (item.joined === false) return vm.openMessageLink?.('conversation', item.slug)
    if (vm.section === 'requests') {
      versions.navigation += 1
      vm.selectedRequest = item
      vm.selected = null
      vm.detailsOpen = false
      vm.messages = []
      vm.historyLoading = false
      return undefined
    }
    return selectConversation(item)
  }

  async function openPersonal(kind) {
    const v = ++versions.navigation
    try {
      const reply = await requests.record('open_personal', { kind })
      if (versions.navigation !== v || !reply) return
      vm.section = 'contacts'
      await selectConversation(kind === 'saved' ? { ...reply, name: 'Личная стена' } : reply)
    } catch (failure) {
      ctx.toast('error', errorText(failure))
    }
  }

  async function loadOlder() {
    const shown = vm.messages
    const record = vm.selected
    if (vm.loadingOlder || !vm.hasOlder || !shown.length || !record) return
    const v = versions.navigation
    vm.loadingOlder = true
    const tag = record.kind === 'tag'
    try {
      const page = await loadPage(record, tag ? shown.at(-1).id : shown[0].id)
      if (versions.navigation !== v) return
      const anchor = captureReadAnchor()
      vm.hasOlder = page.length === PAGE_SIZE
      registerSenders(page)
      if (tag) {
        vm.messages.push(...page)
        return
      }
      vm.messages.unshift(...[...page].reverse())
      await nextTick()
      if (versions.navigation !== v || !anchor) return
      vm.pendingReadAnchor = anchor
      internal.anchorHeld = true
      internal.centring = null
      internal.stickToBottom = false
      restoreReadAnchor()
    } catch (failure) {
      ctx.toast('error', errorText(failure))
    } finally {
      vm.loadingOlder = false
    }
  }

  // ---- resync after a gap -----------------------------------------------------

  function resyncHistory(full = false) {
    const open = vm.selected
    if (!open || open.kind === 'tag') return Promise.resolve()
    if (resyncRun && resyncRun.version === versions.navigation) {
      resyncRun.again = true
      resyncRun.full ||= full
      return resyncRun.done
    }
    const run = { version: versions.navigation, record: open, again: true, full }
    run.done = resync(run).finally(() => {
      if (resyncRun === run) resyncRun = null
    })
    resyncRun = run
    return run.done
  }

  async function resync(run) {
    const alive = () => versions.navigation === run.version && vm.selected?.id === run.record.id
    try {
      while (run.again && alive()) {
        run.again = false
        const full = run.full
        run.full = false
        if (!(await resyncPass(run, full, alive))) return
      }
    } catch (failure) {
      if (alive() && vm.connected) ctx.toast('error', errorText(failure))
    }
  }

  // One pass; false when the view moved on meanwhile.
  async function resyncPass(run, full, alive) {
    const snapshot = [...vm.messages]
    const position = new Map(snapshot.map((message, index) => [message.id, index]))
    const loaded = [] // newest first
    let cursor
    let oldest
    let more
    for (;;) {
      const page = await loadPage(run.record, cursor)
      if (!alive()) return false
      loaded.push(...page)
      oldest = page.at(-1)?.id
      more = page.length === PAGE_SIZE && oldest !== cursor
      const goOn =
        more &&
        snapshot.length > 0 &&
        (!position.has(oldest) ||
          (full && oldest !== snapshot[0].id && loaded.length < snapshot.length + PAGE_SIZE))
      if (!goOn) break
      cursor = oldest
    }
    const changed =
      vm.messages.length !== snapshot.length ||
      vm.messages.some((message, index) => message.id !== snapshot[index].id)
    if (changed) {
      run.again = true
      run.full ||= full
      return true
    }

    const anchor = captureReadAnchor()
    const overlapped = more && position.has(oldest)
    const result = overlapped ? snapshot.slice(0, position.get(oldest)) : []
    const seen = new Set(result.map((message) => message.id))
    for (const message of loaded.reverse()) {
      if (seen.has(message.id)) continue
      seen.add(message.id)
      vm.registerSender?.(message)
      if (message.is_poll) {
        const before = position.has(message.id) ? snapshot[position.get(message.id)] : null
        message.pollVersion = (before?.pollVersion ?? 0) + (full ? 1 : 0)
      }
      result.push(message)
    }
    vm.messages = result
    if (!overlapped) vm.hasOlder = more
    await nextTick()
    if (alive()) restoreReadAnchor(anchor)
    return true
  }

  // The reply to a send replaces its optimistic row. Receipts that came first
  // are taken over, and a row the "message" event already added for the same
  // id is dropped, so the message shows once.
  function replaceSentRow(rowId, message) {
    const at = vm.messages.findIndex((shown) => shown.id === rowId)
    if (at < 0) return null
    const { deliveredIds, readIds } = internal
    const sent = {
      ...message,
      delivered: Boolean(
        message.delivered || deliveredIds.has(message.id) || readIds.has(message.id),
      ),
      read: Boolean(message.read || readIds.has(message.id)),
    }
    vm.messages.splice(at, 1, sent)
    const twin = vm.messages.findIndex((shown, index) => index !== at && shown.id === message.id)
    if (twin >= 0) vm.messages.splice(twin, 1)
    return sent
  }

  // ---- watchers -------------------------------------------------------------

  // Leaving a previewed group or channel tells the server at once.
  watch(
    () => (vm.selected?.joined === false ? vm.selected.id : undefined),
    (now, before) => {
      if (before === undefined || before === now || !vm.connected) return
      requests.send('close_preview', { conversation_id: before }).catch(() => {})
    },
    { flush: 'sync' },
  )

  ctx.history = { loadPage, setLastMessage }

  Object.assign(vm, {
    selectSection,
    openItem,
    selectConversation,
    openPersonal,
    closeConversation,
    loadOlder,
    resyncHistory,
    setLastMessage,
    cancelMessageAction,
    replaceSentRow,
  })
}
