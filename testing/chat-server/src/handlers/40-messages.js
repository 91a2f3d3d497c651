// Messages: history pages, the feed and tags, receipts, sending, edits,
// deletions, forwards, reactions and link cards.
import { randomUUID } from 'node:crypto'
import { ServerError } from '../errors.js'
import { buildPreview, linkPages, registerLinkPages } from '../links.js'
import {
  accessFor,
  addMessage,
  areContacts,
  audienceOf,
  canRead,
  createConversation,
  findConversation,
  findMessage,
  hasBlocked,
  messageView,
  messagesOf,
  pageOf,
  removeMessage,
  setOf,
  subscribersOf,
  tell,
  userById,
  visibleTo,
  world,
} from '../world.js'
import { attachmentOf, findUpload } from './40-media.js'

const MAX_BODY = 20000
const MAX_ATTACHMENTS = 10
// Link cards are "built" after this long, then announced with "link_ready".
const LINK_CARD_MS = 30

export default function register(server) {
  const { state } = server
  const w = world(state)
  registerLinkPages(server)

  const { view, views, readable, shownMessage, announce, countComments } = accessFor(server)

  // Walls whose posts reach this user's feed: their own, their contacts', and subscribed ones.
  function feedWalls(userId) {
    const owners = new Set([
      userId,
      ...setOf(w.contacts, userId),
      ...setOf(w.subscriptions, userId),
    ])
    return [...w.conversations.values()].filter((c) => c.kind === 'wall' && owners.has(c.ownerId))
  }

  server.handle('history', (ctx, { conversation_id, before_id }) => {
    const conversation = readable(ctx, conversation_id)
    return views(ctx, pageOf(messagesOf(state, conversation.id, ctx.user.id), before_id))
  })

  server.handle('feed', (ctx, { before_id }) => {
    const posts = feedWalls(ctx.user.id).flatMap((wall) => messagesOf(state, wall.id, ctx.user.id))
    return views(
      ctx,
      pageOf(
        posts.sort((a, b) => a.id - b.id),
        before_id,
      ),
    )
  })

  server.handle('tag_posts', (ctx, { tag, before_id }) => {
    const wanted = String(tag ?? '')
      .replace(/^#/, '')
      .toLowerCase()
    const posts = [...w.messages.values()].filter((message) => {
      const conversation = findConversation(state, message.conversation_id)
      return (
        message.tags.includes(wanted) &&
        ['wall', 'channel'].includes(conversation?.kind) &&
        canRead(state, conversation, ctx.user.id) &&
        visibleTo(state, message, ctx.user.id)
      )
    })
    return views(
      ctx,
      pageOf(
        posts.sort((a, b) => a.id - b.id),
        before_id,
      ),
    )
  })

  server.handle('tag_suggestions', (ctx, { tag }) => {
    const prefix = String(tag ?? '')
      .replace(/^#/, '')
      .toLowerCase()
    const tags = new Set()
    for (const message of w.messages.values()) {
      for (const name of message.tags) if (name.startsWith(prefix)) tags.add(name)
    }
    return [...tags].sort().slice(0, 10)
  })

  server.handle('mark_read', (ctx, { conversation_id, read_message_id }) => {
    const conversation = readable(ctx, conversation_id)
    const upTo = findMessage(state, read_message_id)
    if (!upTo || upTo.conversation_id !== conversation.id)
      throw new ServerError('invalid_read_position')
    conversation.readBy.set(
      ctx.user.id,
      Math.max(conversation.readBy.get(ctx.user.id) ?? 0, upTo.id),
    )
    for (const message of messagesOf(state, conversation.id, ctx.user.id)) {
      if (
        message.id > upTo.id ||
        message.sender_id === ctx.user.id ||
        message.readBy.has(ctx.user.id)
      )
        continue
      message.readBy.add(ctx.user.id)
      message.deliveredTo.add(ctx.user.id)
      tell(server, [message.sender_id], 'message_read', { message_id: message.id })
    }
    return null
  })

  server.handle('message_delivered', (ctx, { message_id }) => {
    const { message } = shownMessage(ctx, message_id)
    // The author's own devices acknowledge too; that is no receipt.
    if (message.sender_id !== ctx.user.id && !message.deliveredTo.has(ctx.user.id)) {
      message.deliveredTo.add(ctx.user.id)
      tell(server, [message.sender_id], 'message_delivered', { message_id: message.id })
    }
    return null
  })

  function checkPoll(ctx, conversation, poll) {
    if (!poll || typeof poll !== 'object') throw new ServerError('invalid_message_or_body')
    const options = Array.isArray(poll.options) ? poll.options : []
    if (!String(poll.question ?? '').trim() || options.length < 2 || options.length > 20) {
      throw new ServerError('invalid_message_or_body')
    }
    if (!conversation.pollsAllowed && conversation.ownerId !== ctx.user.id)
      throw new ServerError('poll_restricted')
  }

  // Who may write where; a first message to a non-contact goes out as a contact request.
  function checkSend(ctx, conversation, fields) {
    const userId = ctx.user.id
    if (conversation.kind === 'wall') {
      if (conversation.ownerId !== userId) throw new ServerError('not_a_conversation_member')
      if (fields.reply_to_id) throw new ServerError('wall_replies_not_allowed')
      return false
    }
    if (conversation.kind === 'discussion') {
      const until = conversation.banned.get(userId)
      if (until && until > Date.now()) throw new ServerError('you_are_not_a_member')
      return false
    }
    if (!conversation.members.has(userId)) throw new ServerError('not_a_conversation_member')
    if (conversation.kind === 'channel' && conversation.ownerId !== userId) {
      throw new ServerError('only_the_channel_owner_can_send_messages')
    }
    if (conversation.kind !== 'direct') return false
    const partner = [...conversation.members].find((id) => id !== userId)
    if (partner === undefined || areContacts(state, userId, partner)) return false
    if (hasBlocked(state, partner, userId))
      throw new ServerError('user_blocked_you_or_is_unavailable')
    const pending = [...w.requests.values()].some(
      (r) => r.sender_id === userId && r.recipient_id === partner,
    )
    if (pending)
      throw new ServerError('request_sent_wait_for_contact_confirmation_message_was_not_sent')
    return partner
  }

  server.handle('send_message', (ctx, payload) => {
    const conversation = findConversation(state, payload.conversation_id)
    if (!conversation || !canRead(state, conversation, ctx.user.id)) {
      throw new ServerError('invalid_conversation_id_or_message_too_large')
    }
    const body = typeof payload.body === 'string' ? payload.body : ''
    const attachmentIds = Array.isArray(payload.attachment_ids) ? payload.attachment_ids : []
    if (body.length > MAX_BODY)
      throw new ServerError('invalid_conversation_id_or_message_too_large')
    if (attachmentIds.length > MAX_ATTACHMENTS) throw new ServerError('too_many_attachments')
    if (payload.poll !== undefined) checkPoll(ctx, conversation, payload.poll)
    else if (!body.trim() && !attachmentIds.length)
      throw new ServerError('message_or_attachment_required')
    // Only the sender's own uploads, and no avatars, can ride with a message.
    const attachments = attachmentIds.map((id) => {
      const upload = findUpload(state, id)
      if (!upload || upload.ownerId !== ctx.user.id || upload.purpose === 'avatar')
        throw new ServerError('attachment_unavailable_or_expired')
      return attachmentOf(upload)
    })
    let quote = {}
    if (payload.reply_to_id) {
      const target = findMessage(state, payload.reply_to_id)
      if (!target || target.conversation_id !== conversation.id)
        throw new ServerError('reply_target_unavailable')
      quote = {
        quote_author: userById(state, target.sender_id)?.name ?? '',
        quote_text: target.body,
      }
    }
    const requestTo = checkSend(ctx, conversation, payload)

    const message = addMessage(state, {
      conversation_id: conversation.id,
      sender_id: ctx.user.id,
      body,
      attachments,
      reply_to_id: payload.reply_to_id || '',
      poll: payload.poll
        ? { definition: payload.poll, votes: new Map(), closed: false, revision: 1 }
        : null,
      ...quote,
    })
    if (payload.link_url) buildCard(conversation, message, payload.link_url)
    const data = view(ctx, message)
    if (requestTo !== false) {
      w.requests.set(message.id, {
        id: message.id,
        sender_id: ctx.user.id,
        recipient_id: requestTo,
        conversation_id: conversation.id,
        body,
      })
      tell(server, [requestTo], 'contact_requests_changed', null)
      return { ...data, request_pending: true }
    }
    deliver(ctx, conversation, message)
    return data
  })

  function deliver(ctx, conversation, message) {
    for (const userId of audienceOf(state, conversation)) {
      tell(server, [userId], 'message', messageView(state, message, userId), ctx.connection)
    }
    if (conversation.kind === 'wall') {
      const note = {
        conversation_id: conversation.id,
        sender_name: ctx.user.name,
        body: message.body,
      }
      tell(server, subscribersOf(state, conversation.ownerId), 'wall_notification', note)
    }
    if (conversation.kind === 'discussion') countComments(conversation)
  }

  function ownMessage(ctx, id) {
    const found = shownMessage(ctx, id)
    if (found.message.sender_id !== ctx.user.id) throw new ServerError('message_update_failed')
    return found
  }

  server.handle('edit_message', (ctx, { message_id, body, link_url }) => {
    const { message, conversation } = ownMessage(ctx, message_id)
    const text = typeof body === 'string' ? body : ''
    if (!text.trim() && !message.attachments.length)
      throw new ServerError('message_or_attachment_required')
    message.body = text
    message.edited_at = new Date().toISOString()
    buildCard(conversation, message, link_url)
    const data = {
      link_preview: message.link_preview,
      link_pending: message.link_pending,
      edited_at: message.edited_at,
    }
    announce(ctx, conversation, 'message_edited', {
      id: message.id,
      conversation_id: conversation.id,
      body: message.body,
      edited_at: message.edited_at,
      link_preview: message.link_preview,
      link_pending: message.link_pending,
    })
    return data
  })

  server.handle('delete_message', (ctx, { message_id, mode }) => {
    const { message, conversation } = shownMessage(ctx, message_id)
    const data = { conversation_id: conversation.id, message_id: message.id }
    if (mode === 'me') {
      message.hiddenFor.add(ctx.user.id)
      tell(server, [ctx.user.id], 'message_hidden', data, ctx.connection)
      return null
    }
    if (mode !== 'everyone') throw new ServerError('invalid_delete_request')
    if (message.sender_id !== ctx.user.id)
      throw new ServerError('only_the_author_can_delete_for_everyone')
    removeMessage(state, message)
    announce(ctx, conversation, 'message_deleted', data)
    if (conversation.kind === 'discussion') countComments(conversation)
    return null
  })

  server.handle('forward_message', (ctx, { message_id, target_id }) => {
    const { message, conversation } = shownMessage(ctx, message_id)
    const target = userById(state, target_id)
    if (!target || !areContacts(state, ctx.user.id, target.id)) {
      throw new ServerError('forward_target_must_be_a_contact')
    }
    if (conversation.kind === 'wall' && conversation.ownerId === ctx.user.id) {
      throw new ServerError('cannot_forward_own_wall_post')
    }
    const direct =
      [...w.conversations.values()].find(
        (c) =>
          c.kind === 'direct' &&
          c.members.has(ctx.user.id) &&
          c.members.has(target.id) &&
          c.members.size === 2,
      ) ?? createConversation(state, { kind: 'direct', ownerId: ctx.user.id, members: [target.id] })
    const copy = addMessage(state, {
      conversation_id: direct.id,
      sender_id: ctx.user.id,
      body: message.body,
      attachments: message.attachments,
      forward_name: message.forward_name || userById(state, message.sender_id)?.name || '',
    })
    copy.forwardedFrom = message.forwardedFrom ?? message.id
    deliver(ctx, direct, copy)
    return view(ctx, copy)
  })

  server.handle('toggle_message_reaction', (ctx, { message_id, emoji }) => {
    const { message, conversation } = shownMessage(ctx, message_id)
    const text = typeof emoji === 'string' ? emoji.trim() : ''
    if (!text || text.length > 32 || !/\p{Extended_Pictographic}/u.test(text))
      throw new ServerError('unsupported_reaction')
    const users = setOf(message.reactions, text)
    if (users.has(ctx.user.id)) users.delete(ctx.user.id)
    else users.add(ctx.user.id)
    const reactionsOf = (userId) => messageView(state, message, userId).reactions
    // Each member hears whether the reactions are theirs.
    for (const userId of audienceOf(state, conversation)) {
      tell(
        server,
        [userId],
        'message_reactions_changed',
        {
          conversation_id: conversation.id,
          message_id: message.id,
          reactions: reactionsOf(userId),
        },
        ctx.connection,
      )
    }
    return { conversation_id: conversation.id, reactions: reactionsOf(ctx.user.id) }
  })

  server.handle('link_preview', (ctx, { link_url }) => buildPreview(state, link_url))

  // A message with a link gets a pending token now and its card a moment later.
  // Only addresses with a fixture page get one: nothing is fetched from the network.
  function buildCard(conversation, message, address) {
    const known = linkPages(state).has(String(address ?? ''))
    message.link_preview = null
    message.link_pending = known ? randomUUID() : null
    if (!known) return
    const token = message.link_pending
    setTimeout(async () => {
      const card = await buildPreview(state, address)
      if (message.link_pending !== token || !w.messages.has(message.id)) return
      message.link_preview = card
      message.link_pending = null
      const data = { link_pending: token, id: message.id, link_preview: card }
      tell(server, audienceOf(state, conversation), 'link_ready', data)
    }, state.settings.linkDelayMs ?? LINK_CARD_MS).unref?.()
  }
}
