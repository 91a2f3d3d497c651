// The messenger's world on the stand-in server: contacts, contact requests,
// blocks, conversations of every kind with members and owners, and messages
// (ids unique across all conversations). Handlers read and change it; the
// `*View` functions make the records the client reads, as one user sees them.
import { randomUUID } from 'node:crypto'
import { ServerError } from './errors.js'
import { createUser, nextId } from './state.js'

export const PAGE_SIZE = 100

export function world(state) {
  state.world ??= {
    contacts: new Map(), // user id -> Set of contact ids
    blocked: new Map(), // user id -> Set of blocked ids
    requests: new Map(), // request id -> { id, sender_id, recipient_id, conversation_id, body }
    conversations: new Map(), // id -> conversation
    messages: new Map(), // id -> message
    byConversation: new Map(), // conversation id -> its messages, oldest first
    subscriptions: new Map(), // user id -> Set of wall owner ids
  }
  return state.world
}

export function setOf(map, key) {
  if (!map.has(key)) map.set(key, new Set())
  return map.get(key)
}

export const areContacts = (state, a, b) => setOf(world(state).contacts, a).has(b)

export function addContacts(state, a, b) {
  setOf(world(state).contacts, a).add(b)
  setOf(world(state).contacts, b).add(a)
}

export function removeContacts(state, a, b) {
  setOf(world(state).contacts, a).delete(b)
  setOf(world(state).contacts, b).delete(a)
}

export const hasBlocked = (state, who, whom) => setOf(world(state).blocked, who).has(whom)

export function createConversation(state, { kind, name = '', ownerId, members = [], slug = '' }) {
  const conversation = {
    id: nextId(state, 'conversation'),
    kind,
    name,
    slug,
    ownerId,
    members: new Set([ownerId, ...members].filter((id) => id !== undefined && id !== null)),
    thumbnail: '',
    pollsAllowed: true,
    muted: new Set(),
    readBy: new Map(), // user id -> last read message id
    cleared: new Map(), // user id -> history hidden up to this message id
    post: null, // comment threads: { channelId, postId }
    banned: new Map(), // comment threads: user id -> until (ms, Infinity for ever)
    createdAt: Date.now(),
  }
  world(state).conversations.set(conversation.id, conversation)
  return conversation
}

export function findConversation(state, id) {
  const conversations = world(state).conversations
  // Ids are number keys, asked for as numbers or as text: look those up before scanning.
  for (const key of [id, Number(id)]) {
    if (conversations.has(key) && String(key) === String(id)) return conversations.get(key)
  }
  for (const [key, conversation] of conversations) {
    if (key === id || String(key) === String(id)) return conversation
  }
  return null
}

export function findBySlug(state, slug) {
  const wanted = String(slug ?? '')
    .replace(/^@/, '')
    .toLowerCase()
  if (!wanted) return null
  for (const conversation of world(state).conversations.values()) {
    if (conversation.slug && conversation.slug.toLowerCase() === wanted) return conversation
  }
  return null
}

export function directBetween(state, a, b) {
  for (const conversation of world(state).conversations.values()) {
    if (
      conversation.kind === 'direct' &&
      conversation.members.has(a) &&
      conversation.members.has(b)
    )
      if (conversation.members.size === (a === b ? 1 : 2)) return conversation
  }
  return createConversation(state, { kind: 'direct', ownerId: a, members: [b] })
}

// The user's own "saved" (notes) or "wall" conversation.
export function personalOf(state, userId, kind) {
  for (const conversation of world(state).conversations.values()) {
    if (conversation.kind === kind && conversation.ownerId === userId) return conversation
  }
  return createConversation(state, { kind, ownerId: userId })
}

export function addMessage(state, fields) {
  const message = {
    id: nextId(state, 'message'),
    conversation_id: fields.conversation_id,
    sender_id: fields.sender_id,
    body: fields.body ?? '',
    created_at: fields.created_at ?? new Date().toISOString(),
    edited_at: null,
    attachments: fields.attachments ?? [],
    reply_to_id: fields.reply_to_id ?? '',
    quote_author: fields.quote_author ?? '',
    quote_text: fields.quote_text ?? '',
    forward_name: fields.forward_name ?? '',
    link_preview: null,
    link_pending: null,
    keyboard: [],
    reactions: new Map(), // emoji -> Set of user ids
    is_poll: Boolean(fields.poll),
    poll: fields.poll ?? null,
    comment_count: 0,
    hiddenFor: new Set(),
    deliveredTo: new Set(),
    readBy: new Set(),
    pins: { shared: false, personal: new Set(), hiddenFor: new Set() },
    tags: [...String(fields.body ?? '').matchAll(/#([\p{L}\p{N}_]+)/gu)].map((m) =>
      m[1].toLowerCase(),
    ),
  }
  world(state).messages.set(message.id, message)
  const list = world(state).byConversation.get(message.conversation_id) ?? []
  list.push(message)
  world(state).byConversation.set(message.conversation_id, list)
  return message
}

export function findMessage(state, id) {
  const messages = world(state).messages
  return messages.get(id) ?? messages.get(Number(id)) ?? null
}

export const isWallPost = (state, message) =>
  findConversation(state, message.conversation_id)?.kind === 'wall'

export function visibleTo(state, message, userId) {
  if (message.hiddenFor.has(userId)) return false
  const conversation = findConversation(state, message.conversation_id)
  const cleared = conversation?.cleared.get(userId) ?? 0
  return message.id > cleared
}

// Messages of a conversation that `userId` sees, oldest first.
export function messagesOf(state, conversationId, userId) {
  const all = world(state).byConversation.get(conversationId) ?? []
  return all.filter(
    (message) => world(state).messages.has(message.id) && visibleTo(state, message, userId),
  )
}

// One page, newest first: at most 100 entries older than `beforeId` (all when absent).
export function pageOf(oldestFirst, beforeId) {
  const before =
    beforeId === undefined || beforeId === null || beforeId === '' ? Infinity : Number(beforeId)
  const older = oldestFirst.filter((message) => message.id < before)
  return older.slice(-PAGE_SIZE).reverse()
}

const userName = (state, id) => state.users.get(id)?.name ?? ''

// The `Reaction` list as one user sees it.
export function reactionsView(message, viewerId) {
  return [...message.reactions]
    .filter(([, users]) => users.size)
    .map(([emoji, users]) => ({ emoji, count: users.size, mine: users.has(viewerId) }))
}

export function messageView(state, message, viewerId) {
  const sender = state.users.get(message.sender_id)
  const conversation = findConversation(state, message.conversation_id)
  const own = message.sender_id === viewerId
  const others = [...(conversation?.members ?? [])].filter((id) => id !== message.sender_id)
  return {
    id: message.id,
    conversation_id: message.conversation_id,
    sender_id: message.sender_id,
    sender_name: sender?.name ?? '',
    avatar_url: sender?.avatarUrl ?? '',
    body: message.body,
    created_at: message.created_at,
    edited_at: message.edited_at,
    attachments: message.attachments,
    reply_to_id: message.reply_to_id,
    quote_author: message.quote_author,
    quote_text: message.quote_text,
    forward_name: message.forward_name,
    link_preview: message.link_preview,
    link_pending: message.link_pending,
    keyboard: message.keyboard,
    reactions: reactionsView(message, viewerId),
    is_poll: message.is_poll,
    comment_count: message.comment_count,
    wall_post: conversation?.kind === 'wall',
    source_kind: conversation?.kind ?? '',
    pending: false,
    delivered: own && others.some((id) => message.deliveredTo.has(id)),
    read: own && others.some((id) => message.readBy.has(id)),
  }
}

export function unreadOf(state, conversation, userId) {
  const read = conversation.readBy.get(userId) ?? 0
  return messagesOf(state, conversation.id, userId).filter(
    (message) => message.id > read && message.sender_id !== userId,
  ).length
}

export function conversationView(state, conversation, viewerId) {
  const messages = messagesOf(state, conversation.id, viewerId)
  const last = messages.at(-1)
  const view = {
    id: conversation.id,
    kind: conversation.kind,
    name: conversation.name,
    email: '',
    slug: conversation.slug,
    joined: conversation.members.has(viewerId) || conversation.ownerId === viewerId,
    owner_id: conversation.ownerId,
    member_count: conversation.members.size,
    subscriber_count: null,
    unread_count: unreadOf(state, conversation, viewerId),
    read_message_id: conversation.readBy.get(viewerId) ?? '',
    last_message: last ? messageView(state, last, viewerId) : null,
    push_muted: conversation.muted.has(viewerId),
    thumbnail: conversation.thumbnail,
    contact_id: '',
    contact_preview: false,
    system_bot: false,
    managed_bot: false,
  }
  if (conversation.kind === 'direct') {
    const partnerId = [...conversation.members].find((id) => id !== viewerId) ?? viewerId
    const partner = state.users.get(partnerId)
    Object.assign(view, {
      name: partner?.name ?? '',
      email: partner?.email ?? '',
      contact_id: partnerId,
      contact_preview: partnerId !== viewerId && !areContacts(state, viewerId, partnerId),
      system_bot: Boolean(partner?.systemBot),
      managed_bot: Boolean(partner?.bot),
      avatar_url: partner?.avatarUrl ?? '',
    })
  }
  if (conversation.kind === 'saved') view.name = 'Личная стена'
  if (conversation.kind === 'wall') {
    view.name = userName(state, conversation.ownerId)
    view.subscriber_count = subscribersOf(state, conversation.ownerId).length
  }
  return view
}

export function subscribersOf(state, ownerId) {
  return [...world(state).subscriptions]
    .filter(([, owners]) => owners.has(ownerId))
    .map(([id]) => id)
}

export function isOnline(server, userId) {
  for (const connection of server.connections) if (connection.userId === userId) return true
  return false
}

export function contactView(server, user, viewerId) {
  const state = server.state
  const direct = directBetween(state, viewerId, user.id)
  const last = messagesOf(state, direct.id, viewerId).at(-1)
  return {
    id: user.id,
    name: user.name,
    email: user.email,
    avatar_url: user.avatarUrl ?? '',
    online: isOnline(server, user.id),
    last_seen_at: user.lastSeenAt ?? null,
    unread_count: unreadOf(state, direct, viewerId),
    last_message: last ? messageView(state, last, viewerId) : null,
    kind: 'direct',
    system_bot: Boolean(user.systemBot),
    managed_bot: Boolean(user.bot),
  }
}

// A conversation the user may read: a member, or anyone for a group or channel
// with a public name (a preview), for walls and for comment threads of readable posts.
export function canRead(state, conversation, userId) {
  if (!conversation) return false
  if (conversation.members.has(userId) || conversation.ownerId === userId) return true
  if ((conversation.kind === 'group' || conversation.kind === 'channel') && conversation.slug)
    return true
  if (conversation.kind === 'wall') return true
  if (conversation.kind === 'discussion') {
    return canRead(state, findConversation(state, conversation.post?.channelId), userId)
  }
  return false
}

// Every user who should hear about a change in a conversation.
export function audienceOf(state, conversation) {
  if (conversation.kind === 'wall')
    return [conversation.ownerId, ...subscribersOf(state, conversation.ownerId)]
  if (conversation.kind === 'discussion') {
    const channel = findConversation(state, conversation.post?.channelId)
    return channel ? [...new Set([...audienceOf(state, channel), ...conversation.members])] : []
  }
  return [...conversation.members]
}

export function removeMessage(state, message) {
  const w = world(state)
  w.messages.delete(message.id)
  const list = w.byConversation.get(message.conversation_id) ?? []
  const at = list.indexOf(message)
  if (at >= 0) list.splice(at, 1)
}

export function userById(state, id) {
  if (id === undefined || id === null || id === '') return null
  return state.users.get(id) ?? state.users.get(Number(id)) ?? null
}

// Tells every socket of these users (but not `except`, the asking connection) about an event.
export function tell(server, userIds, type, data, except = null) {
  for (const connection of server.connections) {
    if (
      connection !== except &&
      connection.userId !== null &&
      userIds.includes(connection.userId)
    ) {
      server.send(connection, { type, data })
    }
  }
}

// A user-made bot: an account of its own, owned by a user, reached by its handle.
export async function createBot(state, { ownerId, handle, name, status = 'active' }) {
  const bot = await createUser(state, {
    email: `${handle}@bots.invalid`,
    password: randomUUID(),
    name,
  })
  Object.assign(bot, {
    bot: true,
    handle: handle.toLowerCase(),
    ownerId,
    status,
    about: '',
    greeting: '',
    groups: false,
    channels: false,
    commands: [],
    tokenHash: null,
    disabledBy: new Map(),
    stats: { total: 0, today: 0, week: 0, received: 0, sent: 0, clicks: 0, last_server: '' },
  })
  return bot
}

// What the request handlers share: records as the asking user sees them, the
// checks that they may see them, and announcements to everyone who does.
export function accessFor(server) {
  const { state } = server
  const w = world(state)
  const view = (ctx, message) => messageView(state, message, ctx.user.id)
  const views = (ctx, list) => list.map((message) => view(ctx, message))

  function readable(ctx, id) {
    const conversation = findConversation(state, id)
    if (!canRead(state, conversation, ctx.user.id)) throw new ServerError('conversation_not_found')
    return conversation
  }

  function shownMessage(ctx, id) {
    const message = findMessage(state, id)
    const conversation = message && findConversation(state, message.conversation_id)
    if (
      !message ||
      !canRead(state, conversation, ctx.user.id) ||
      !visibleTo(state, message, ctx.user.id)
    ) {
      throw new ServerError('message_unavailable')
    }
    return { message, conversation }
  }

  // Tells everyone who sees the conversation, except the connection that caused it.
  const announce = (ctx, conversation, type, data) =>
    tell(server, audienceOf(state, conversation), type, data, ctx.connection)

  function countComments(thread) {
    const post = findMessage(state, thread.post.postId)
    if (!post) return
    post.comment_count = (w.byConversation.get(thread.id) ?? []).filter((m) =>
      w.messages.has(m.id),
    ).length
    const channel = findConversation(state, thread.post.channelId)
    const data = {
      channel_id: thread.post.channelId,
      post_id: post.id,
      comment_count: post.comment_count,
    }
    tell(
      server,
      [...new Set([...audienceOf(state, channel), ...audienceOf(state, thread)])],
      'discussion_comment_count_changed',
      data,
    )
  }

  return { view, views, readable, shownMessage, announce, countComments }
}
