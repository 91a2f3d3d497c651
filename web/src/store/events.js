// The one handler of server events. It runs its steps in a fixed order; a step
// that returns ends the handling, every other step falls through to the next,
// so one event may be handled by several steps. It never throws.

import { toRaw, watch } from 'vue'
import { errorText } from '../connection/errors.js'
import { insideShell, notificationsGranted } from '../connection/shell.js'
import { unreadCountOf } from './derived.js'
import { feedRecord, storeEntry } from './history.js'
import { eventOf } from './requests.js'
import { plainText } from '../markup/index.js'

const READY_LINKS_KEPT = 100
// Closer than this to the bottom (px), a new message scrolls the view down.
const FOLLOW_ZONE = 80
const pinEvents = new Set(['pin_changed', 'message_edited', 'message_deleted', 'message_hidden'])
const pinnedText = 'В чате закреплено сообщение'
const notificationFailedText = 'Не удалось показать уведомление о сообщении'

// The entry of a reactive list that matches, found on the plain array (fast),
// handed back reactive so that changes reach the views.
function entryOf(list, test) {
  const at = Array.isArray(toRaw(list)) ? toRaw(list).findIndex(test) : -1
  return at < 0 ? null : list[at]
}

function removeFrom(list, test) {
  const at = toRaw(list).findIndex(test)
  if (at >= 0) list.splice(at, 1)
  return at >= 0
}

const has = (data, key) => Object.prototype.hasOwnProperty.call(data, key)

export function installEvents(vm, ctx, { Notification } = {}) {
  const { internal, requests } = ctx
  const ignore = () => {}
  // Asked once in the page's life; the answer is kept across sessions.
  let notificationPermission = null

  const plain = toRaw(vm)
  const open = () => vm.selected
  const frame = () => internal.discussionFrame
  const isOwn = (record) => record?.sender_id === plain.userId
  const byId = (id) => (message) => message?.id === id
  const shown = (id) => entryOf(vm.messages, byId(id))

  function applyReadyLink(message) {
    const token = message?.link_pending
    if (token === null || token === undefined) return
    const ready = internal.readyLinkPreviews.get(token)
    if (!ready || ready.id !== message.id) return
    message.link_preview = ready.link_preview
    message.link_pending = null
  }

  function applyReadyLinks() {
    for (const message of vm.messages) applyReadyLink(message)
    for (const message of frame()?.messages ?? []) applyReadyLink(message)
  }

  function raisePollVersion(id) {
    const message = shown(id)
    if (message) message.pollVersion = (message.pollVersion ?? 0) + 1
  }

  const reloadLists = () => vm.loadConversations().catch(ignore)

  function askNotificationPermission() {
    notificationPermission ??= (async () => {
      if (await notificationsGranted()) return true
      return (await Notification.requestPermission()) === 'granted'
    })()
    return notificationPermission
  }

  // Returns at once outside the desktop shell: this runs for every message.
  function showMessageNotification(record) {
    if (!record || !insideShell() || !Notification) return undefined
    return notify(record)
  }

  async function notify(record) {
    try {
      if (vm.pushMuted(record.conversation_id) || ctx.document?.hasFocus?.()) return
      if (Notification.permission === 'denied') return
      if (!(await askNotificationPermission())) return
      const title = String(record.sender_name ?? '') || 'Новое сообщение'
      const body = String(plainText(record.body ?? '')).trim() || 'Вам отправили вложение'
      new Notification(title, { body })
    } catch (failure) {
      console.warn(notificationFailedText, failure)
    }
  }

  function bumpUnread(listName, id) {
    const entry = storeEntry(vm, listName, id)
    if (entry) entry.unread_count = unreadCountOf(toRaw(entry)) + 1
  }

  // ---- the steps, in order; `true` ends the handling --------------------------

  function linkReady(data) {
    if (data.link_pending === undefined || data.link_pending === null) return
    const links = internal.readyLinkPreviews
    links.set(data.link_pending, data)
    if (links.size > READY_LINKS_KEPT) links.delete(links.keys().next().value)
    applyReadyLinks()
  }

  function previewChanged(data) {
    const view = open()
    if (!data || !vm.previewing || view.id !== data.conversation_id) return
    if (data.kind === 'members') view.member_count = data.member_count
    else if (data.kind === 'poll_changed') raisePollVersion(data.message_id)
    else vm.resyncHistory(data.kind !== 'message')
  }

  function pinsStep(type, data) {
    if (!pinEvents.has(type)) return
    if (type === 'pin_changed' && data?.notify === true) {
      ctx.toast('info', pinnedText)
      showMessageNotification({
        conversation_id: data.conversation_id,
        sender_name: 'Закреплённое сообщение',
        body: pinnedText,
      })
    }
    const chat = vm.pinChat
    if (!data || chat === null || chat === undefined || data.conversation_id !== chat) return
    if (type === 'pin_changed' || type === 'message_edited') vm.loadPins()
    else if (type === 'message_deleted' || type === 'message_hidden') {
      vm.pins = []
      vm.pinIndex = 0
      internal.lastJumpedPinId = ''
      vm.loadPins()
    }
  }

  function wallAccessChanged() {
    const view = open()
    const under = frame()?.conversation
    if (view?.kind === 'tag') vm.selectConversation(view)
    else if (under?.kind === 'tag') vm.selectConversation(under)
    else if (view?.kind === 'feed' || under?.kind === 'feed') vm.selectConversation(feedRecord)
  }

  // The view under an open comment thread is kept current too.
  function frameStep(type, data) {
    const covered = frame()
    if (!covered || !data) return false
    const key = data.post_id ?? data.message_id ?? data.id
    const list = covered.messages
    const message = entryOf(list, byId(key))
    if (message) {
      if (type === 'discussion_comment_count_changed') message.comment_count = data.comment_count
      else if (type === 'message_reactions_changed') message.reactions = data.reactions
      else if (type === 'message_edited') {
        Object.assign(message, data)
        if (vm.discussion?.post?.id === message.id) Object.assign(vm.discussion.post, data)
      } else if (type === 'message_deleted' || type === 'message_hidden') {
        removeFrom(list, byId(key))
        if (open()?.post_id === key) {
          vm.returnToDiscussionPost?.()
          return true
        }
      }
    } else if (type === 'message') {
      const target = covered.conversation
      if (
        data.conversation_id === target?.id ||
        (data.wall_post === true && target?.kind === 'feed')
      )
        list.push(data)
    }
    return false
  }

  function wallPost(post) {
    const view = open()
    const follows = view?.kind === 'feed' || (view?.id === post.conversation_id && !isOwn(post))
    if (!follows) return
    vm.registerSender?.(post)
    if (!shown(post.id)) vm.messages.push(post)
    if (internal.stickToBottom) vm.scrollToBottom()
  }

  function presenceChanged(data) {
    if (!has(data, 'online')) return
    const contact = entryOf(vm.contacts, byId(data.user_id))
    if (!contact) return
    contact.online = data.online === true
    if (!contact.online) contact.last_seen_at = new Date(ctx.now()).toISOString()
  }

  function conversationDeleted(data) {
    removeFrom(vm.conversations, byId(data.conversation_id))
    if (open()?.id === data.conversation_id) {
      ctx.versions.navigation += 1
      vm.selected = null
      vm.messages = []
      vm.historyLoading = false
    }
    reloadLists()
  }

  function receipt(data, read) {
    const ids = read ? internal.readIds : internal.deliveredIds
    ids.add(data.message_id)
    const message = shown(data.message_id)
    if (!message) return
    message.delivered = true
    if (read) message.read = true
  }

  // Runs for every incoming message: the history operations are called
  // directly rather than through the reactive store object.
  const { setLastMessage } = ctx.history
  const { scrollToBottom, onTimelineScroll } = ctx.reading

  function message(data) {
    plain.registerSender?.(data)
    requests.send('message_delivered', { message_id: data.id }).catch(ignore)
    if (data.conversation_id === plain.selected?.id) {
      if (!shown(data.id)) vm.messages.push(data)
      const timeline = vm.timeline
      const distance = timeline
        ? timeline.scrollHeight - timeline.scrollTop - timeline.clientHeight
        : Infinity
      if (distance < FOLLOW_ZONE) scrollToBottom()
      else onTimelineScroll()
    } else if (!isOwn(data)) {
      bumpUnread('contacts', data.sender_id)
      bumpUnread('conversations', data.conversation_id)
      showMessageNotification(data)
    }
    setLastMessage(data)
  }

  function commentCountChanged(data) {
    if (!has(data, 'comment_count')) return
    const post = entryOf(
      vm.messages,
      (entry) => entry?.id === data.post_id && entry.conversation_id === data.channel_id,
    )
    if (post) post.comment_count = data.comment_count
    if (vm.discussion && open()?.post_id === data.post_id)
      vm.discussion.comment_count = data.comment_count
  }

  function messageEdited(data) {
    const message = entryOf(
      vm.messages,
      (entry) => entry?.id === data.id && entry.conversation_id === data.conversation_id,
    )
    // An edit without its text leaves the shown copy as it is.
    if (message && has(data, 'body')) {
      message.body = data.body
      if (has(data, 'link_preview')) {
        message.link_preview = data.link_preview
        message.link_pending = data.link_pending
        applyReadyLink(message)
      }
      if (has(data, 'keyboard')) message.keyboard = data.keyboard
      message.edited_at = data.edited_at
    }
    const last = open()?.last_message
    if (last && last.id === data.id) vm.setLastMessage({ ...last, ...data })
    reloadLists()
  }

  function reactionsChanged(data) {
    if (!has(data, 'message_id')) return
    const view = open()
    const here = data.conversation_id === view?.id || view?.kind === 'feed' || view?.kind === 'tag'
    if (!here) return
    const reactions = Array.isArray(data.reactions) ? data.reactions : []
    const message = shown(data.message_id)
    if (message) message.reactions = reactions
    const post = vm.discussion?.post
    if (post && post.id === data.message_id) post.reactions = reactions
  }

  function messageRemoved(data) {
    const view = open()
    if (data.conversation_id === view?.id || view?.kind === 'feed')
      removeFrom(vm.messages, byId(data.message_id))
    reloadLists()
  }

  function dispatch({ type, data }) {
    if (type === 'server_changed') {
      vm.refreshBranding?.()
      vm.loadProfile().catch(ignore)
      return
    }
    if (type === 'link_ready') return data && linkReady(data)
    if (type === 'preview_changed') return previewChanged(data)
    if (type === 'poll_changed') return data && raisePollVersion(data.message_id)
    if (type === 'wall_notification') return data && showMessageNotification(data)
    pinsStep(type, data)
    if (type === 'wall_access_changed') return wallAccessChanged()
    if (type === 'discussion_ban_changed' && data && vm.discussion) {
      if (open()?.id === data.conversation_id) vm.discussion.can_comment = false
    }
    if (frameStep(type, data)) return
    if (type === 'message' && data?.wall_post === true) return wallPost(data)

    switch (type) {
      case 'disconnected':
        return ctx.onDisconnected()
      case 'conversations_changed':
        return vm.loadConversations().catch((failure) => ctx.toast('error', errorText(failure)))
      case 'contact_requests_changed':
        return vm.loadContactRequests().catch(ignore)
    }
    if (!data) return
    switch (type) {
      case 'presence_changed':
        return presenceChanged(data)
      case 'avatar_changed':
        return vm.applyUserChange?.(data)
      case 'conversation_deleted':
        return conversationDeleted(data)
      case 'message_delivered':
        return receipt(data, false)
      case 'message_read':
        return receipt(data, true)
      case 'message':
        return data.id !== undefined && data.conversation_id !== undefined && message(data)
      case 'discussion_comment_count_changed':
        return commentCountChanged(data)
      case 'bot_callback_answer':
        if (data.conversation_id === open()?.id && data.text) ctx.toast('info', String(data.text))
        return
      case 'message_edited':
        return messageEdited(data)
      case 'message_reactions_changed':
        return reactionsChanged(data)
      case 'message_deleted':
      case 'message_hidden':
        return messageRemoved(data)
    }
  }

  function onEvent(frameOrEvent) {
    const event = eventOf(frameOrEvent)
    if (!event) return
    try {
      dispatch(event)
    } catch (failure) {
      console.warn('Событие сервера не обработано', event.type, failure)
    }
  }

  // A message that arrives with a link token already announced gets its card at once.
  watch(
    () => vm.messages.map((entry) => entry?.link_pending ?? '').join('\n'),
    () => {
      if (internal.readyLinkPreviews.size) applyReadyLinks()
    },
  )

  Object.assign(vm, { onEvent, showMessageNotification })
  ctx.applyReadyLink = applyReadyLink
}
