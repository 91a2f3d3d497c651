// Sending and changing messages: "send_message" in all its forms (text with
// files, link and reply; voice notes; bot commands; polls), "edit_message",
// link cards ("link_preview" and the "link_ready" event) and reactions.
import { randomUUID } from 'node:crypto'
import { ServerError } from '../errors.js'
import { nextId } from '../state.js'
import { buildPreview, linkPages, registerLinkPages } from '../links.js'
import {
  addMessage,
  areContacts,
  audienceOf,
  canRead,
  findConversation,
  findMessage,
  hasBlocked,
  messageView,
  reactionsView,
  visibleTo,
  world,
} from '../world.js'
import { attachmentOf, findUpload } from './40-media.js'

export const MAX_BODY = 10000
export const MAX_ATTACHMENTS = 10
const MAX_REACTION = 16
const LINK_DELAY_MS = 40

const userName = (state, id) => state.users.get(id)?.name ?? ''

// Each listener gets its own view of the record (receipts and reactions differ).
function tellEach(server, userIds, type, dataFor) {
  for (const connection of server.connections) {
    if (connection.userId !== null && userIds.includes(connection.userId)) {
      server.send(connection, { type, data: dataFor(connection.userId) })
    }
  }
}

function writableConversation(state, user, id) {
  const conversation = findConversation(state, id)
  if (!conversation) throw new ServerError('conversation_not_found')
  const member = conversation.members.has(user.id) || conversation.ownerId === user.id
  if (conversation.kind === 'discussion') {
    if (!canRead(state, conversation, user.id)) throw new ServerError('conversation_unavailable')
    conversation.members.add(user.id)
    return conversation
  }
  if (conversation.kind === 'wall' && conversation.ownerId !== user.id)
    throw new ServerError('conversation_unavailable')
  if (!member) throw new ServerError('not_a_conversation_member')
  if (conversation.kind === 'channel' && conversation.ownerId !== user.id)
    throw new ServerError('only_the_channel_owner_can_send_messages')
  return conversation
}

function attachmentsOf(state, user, ids) {
  if (ids === undefined || ids === null || ids === '') return []
  if (!Array.isArray(ids)) throw new ServerError('invalid_message_or_body')
  if (ids.length > MAX_ATTACHMENTS) throw new ServerError('too_many_attachments')
  return ids.map((id) => {
    const upload = findUpload(state, id)
    if (!upload || upload.ownerId !== user.id || upload.purpose === 'avatar')
      throw new ServerError('attachment_unavailable_or_expired')
    return attachmentOf(upload)
  })
}

function bodyOf(body) {
  if (body === undefined || body === null) return ''
  if (typeof body !== 'string') throw new ServerError('invalid_message_or_body')
  if (body.length > MAX_BODY) throw new ServerError('invalid_conversation_id_or_message_too_large')
  return body
}

function replyTarget(state, user, conversation, id) {
  if (id === undefined || id === null || id === '') return null
  const target = findMessage(state, id)
  if (!target || target.conversation_id !== conversation.id || !visibleTo(state, target, user.id))
    throw new ServerError('reply_target_unavailable')
  if (conversation.kind === 'wall') throw new ServerError('wall_replies_not_allowed')
  return target
}

// A first message to someone who is not a contact goes out as a contact request.
function contactGate(server, user, conversation) {
  const { state } = server
  if (conversation.kind !== 'direct') return false
  const partner = [...conversation.members].find((id) => id !== user.id)
  if (partner === undefined || areContacts(state, user.id, partner)) return false
  if (hasBlocked(state, partner, user.id))
    throw new ServerError('user_blocked_you_or_is_unavailable')
  const requests = world(state).requests
  const waiting = [...requests.values()].some(
    (request) => request.sender_id === user.id && request.recipient_id === partner,
  )
  if (waiting)
    throw new ServerError('request_sent_wait_for_contact_confirmation_message_was_not_sent')
  return partner
}

export default function register(server) {
  const { state } = server
  registerLinkPages(server)

  // Starts the card of `url` for a message: pending at once, "link_ready" when built.
  function attachLink(message, url) {
    message.linkUrl = typeof url === 'string' ? url : ''
    message.link_preview = null
    message.link_pending = null
    if (!message.linkUrl || !linkPages(state).has(message.linkUrl)) return
    const token = randomUUID()
    message.link_pending = token
    const delay = state.settings.linkDelayMs ?? LINK_DELAY_MS
    setTimeout(async () => {
      const preview = await buildPreview(state, message.linkUrl)
      if (message.link_pending !== token) return
      message.link_preview = preview
      message.link_pending = null
      const conversation = findConversation(state, message.conversation_id)
      const data = { link_pending: token, id: message.id, link_preview: preview }
      tellEach(server, audienceOf(state, conversation), 'link_ready', () => data)
    }, delay).unref()
  }

  server.handle('send_message', (ctx, payload) => {
    const { user } = ctx
    const conversation = writableConversation(state, user, payload.conversation_id)
    const body = bodyOf(payload.body)
    const attachments = attachmentsOf(state, user, payload.attachment_ids)
    const poll = payload.poll && typeof payload.poll === 'object' ? payload.poll : null
    if (!body.trim() && !attachments.length && !poll)
      throw new ServerError('message_or_attachment_required')
    const target = replyTarget(state, user, conversation, payload.reply_to_id)
    const requestTo = contactGate(server, user, conversation)

    const message = addMessage(state, {
      conversation_id: conversation.id,
      sender_id: user.id,
      body,
      attachments,
      poll,
      reply_to_id: target?.id ?? '',
      quote_author: target ? userName(state, target.sender_id) : '',
      quote_text: target ? target.body.slice(0, 200) : '',
    })
    attachLink(message, payload.link_url)

    if (requestTo !== false) {
      const request = {
        id: nextId(state, 'request'),
        sender_id: user.id,
        recipient_id: requestTo,
        conversation_id: conversation.id,
        body,
      }
      world(state).requests.set(request.id, request)
      ctx.emitTo(requestTo, 'contact_requests_changed', null)
      return { ...messageView(state, message, user.id), request_pending: true }
    }
    // Every socket of the audience hears of it, the sending one included.
    tellEach(server, audienceOf(state, conversation), 'message', (viewer) =>
      messageView(state, message, viewer),
    )
    return messageView(state, message, user.id)
  })

  server.handle('edit_message', (ctx, { message_id, body, link_url }) => {
    const message = findMessage(state, message_id)
    if (!message || !visibleTo(state, message, ctx.user.id))
      throw new ServerError('message_unavailable')
    if (message.sender_id !== ctx.user.id) throw new ServerError('message_update_failed')
    const text = bodyOf(body)
    if (!text.trim() && !message.attachments.length)
      throw new ServerError('message_or_attachment_required')
    message.body = text
    message.edited_at = new Date().toISOString()
    if ((link_url ?? '') !== (message.linkUrl ?? '') || !link_url) attachLink(message, link_url)
    const conversation = findConversation(state, message.conversation_id)
    const change = {
      id: message.id,
      conversation_id: message.conversation_id,
      body: message.body,
      edited_at: message.edited_at,
      link_preview: message.link_preview,
      link_pending: message.link_pending,
    }
    tellEach(server, audienceOf(state, conversation), 'message_edited', () => change)
    return {
      link_preview: message.link_preview,
      link_pending: message.link_pending,
      edited_at: message.edited_at,
    }
  })

  server.handle('link_preview', async (_ctx, { link_url }) => {
    if (typeof link_url !== 'string' || !/^https?:\/\//i.test(link_url)) return null
    return buildPreview(state, link_url)
  })

  server.handle('toggle_message_reaction', (ctx, { message_id, emoji }) => {
    const message = findMessage(state, message_id)
    const conversation = message && findConversation(state, message.conversation_id)
    if (
      !message ||
      !canRead(state, conversation, ctx.user.id) ||
      !visibleTo(state, message, ctx.user.id)
    )
      throw new ServerError('reaction_unavailable')
    const glyph = typeof emoji === 'string' ? emoji : ''
    if (!glyph || glyph.length > MAX_REACTION || !/\p{Extended_Pictographic}/u.test(glyph))
      throw new ServerError('unsupported_reaction')
    const users = message.reactions.get(glyph) ?? new Set()
    if (users.has(ctx.user.id)) users.delete(ctx.user.id)
    else users.add(ctx.user.id)
    message.reactions.set(glyph, users)
    if (!users.size) message.reactions.delete(glyph)
    const listeners = [...new Set([...audienceOf(state, conversation), ctx.user.id])]
    tellEach(server, listeners, 'message_reactions_changed', (viewer) => ({
      conversation_id: message.conversation_id,
      message_id: message.id,
      reactions: reactionsView(message, viewer),
    }))
    return {
      conversation_id: message.conversation_id,
      reactions: reactionsView(message, ctx.user.id),
    }
  })
}
