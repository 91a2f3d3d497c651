// Conversations: personal ones, public names, groups and channels with their
// members and owners, previews, mute and the poll rule.
import { ServerError } from '../errors.js'
import { findUserByEmail } from '../state.js'
import {
  audienceOf,
  conversationView,
  createConversation,
  directBetween,
  findBySlug,
  findConversation,
  findMessage,
  personalOf,
  tell,
  world,
} from '../world.js'

const MAX_NAME = 120
const AVATAR_PREFIX = 'data:image/png;base64,'

function slugFor(state, name) {
  const base =
    String(name)
      .toLowerCase()
      .replace(/[^\p{L}\p{N}]+/gu, '-')
      .replace(/^-+|-+$/g, '')
      .slice(0, 40) || 'chat'
  for (let n = 0; n < 1000; n += 1) {
    const slug = n ? `${base}-${n}` : base
    if (!findBySlug(state, slug)) return slug
  }
  throw new ServerError('could_not_generate_unique_conversation_slug')
}

export default function register(server) {
  const { state } = server

  const view = (ctx, conversation) => conversationView(state, conversation, ctx.user.id)

  // A group or channel the user belongs to.
  function memberOf(ctx, id, code = 'conversation_not_found') {
    const conversation = findConversation(state, id)
    if (!conversation || !['group', 'channel'].includes(conversation.kind))
      throw new ServerError(code)
    if (!conversation.members.has(ctx.user.id)) throw new ServerError('not_a_conversation_member')
    return conversation
  }

  function ownedBy(ctx, id) {
    const conversation = memberOf(ctx, id)
    if (conversation.ownerId !== ctx.user.id) throw new ServerError('conversation_owner_required')
    return conversation
  }

  const changed = (conversation, except) =>
    tell(server, audienceOf(state, conversation), 'conversations_changed', null, except)

  server.handle('open_personal', (ctx, { kind }) => {
    if (kind !== 'saved' && kind !== 'wall') throw new ServerError('conversation_unavailable')
    return view(ctx, personalOf(state, ctx.user.id, kind))
  })

  server.handle('open_named_conversation', (ctx, { name }) => {
    const conversation = findBySlug(state, name)
    if (!conversation) throw new ServerError('channel_or_group_unavailable')
    return view(ctx, conversation)
  })

  server.handle('open_mentioned_user', (ctx, { email }) => {
    const user = findUserByEmail(state, String(email ?? '').replace(/^@/, ''))
    if (!user) throw new ServerError('user_not_found')
    return view(ctx, directBetween(state, ctx.user.id, user.id))
  })

  server.handle('open_forward_source', (ctx, { message_id }) => {
    const forward = findMessage(state, message_id)
    const source = forward?.forwardedFrom ? findMessage(state, forward.forwardedFrom) : null
    const conversation = source ? findConversation(state, source.conversation_id) : null
    if (!conversation) throw new ServerError('message_unavailable')
    const record = view(ctx, conversation)
    if (conversation.kind === 'wall' && conversation.ownerId === ctx.user.id) record.kind = 'self'
    return record
  })

  server.handle('join_conversation', (ctx, { name }) => {
    const conversation = findBySlug(state, name)
    if (!conversation || !['group', 'channel'].includes(conversation.kind)) {
      throw new ServerError('could_not_join_channel_or_group')
    }
    conversation.members.add(ctx.user.id)
    tell(server, audienceOf(state, conversation), 'preview_changed', {
      conversation_id: conversation.id,
      kind: 'members',
      member_count: conversation.members.size,
    })
    return view(ctx, conversation)
  })

  server.handle('leave_conversation', (ctx, { conversation_id, mode }) => {
    const conversation = memberOf(ctx, conversation_id, 'could_not_leave_channel_or_group')
    if (conversation.ownerId === ctx.user.id) {
      throw new ServerError('the_creator_cannot_leave_delete_the_channel_or_group_instead')
    }
    if (mode !== 'preview' && mode !== 'leave')
      throw new ServerError('could_not_leave_channel_or_group')
    conversation.members.delete(ctx.user.id)
    return null
  })

  server.handle('delete_conversation', (ctx, { conversation_id }) => {
    const conversation = memberOf(ctx, conversation_id, 'could_not_delete_channel_or_group')
    if (conversation.ownerId !== ctx.user.id) {
      throw new ServerError('only_the_creator_can_delete_a_channel_or_group')
    }
    const audience = audienceOf(state, conversation)
    world(state).conversations.delete(conversation.id)
    tell(server, audience, 'conversation_deleted', { conversation_id: conversation.id })
    return null
  })

  server.handle('create_conversation', (ctx, { kind, name }) => {
    if (kind !== 'group' && kind !== 'channel')
      throw new ServerError('conversation_creation_failed')
    const title = String(name ?? '').trim()
    if (!title || title.length > MAX_NAME) {
      throw new ServerError('conversation_name_must_be_between_1_and_120_characters')
    }
    const conversation = createConversation(state, {
      kind,
      name: title,
      ownerId: ctx.user.id,
      slug: slugFor(state, title),
    })
    return view(ctx, conversation)
  })

  server.handle('add_member', (ctx, { conversation_id, email }) => {
    const conversation = memberOf(ctx, conversation_id, 'could_not_add_member')
    if (conversation.ownerId !== ctx.user.id) {
      throw new ServerError('only_the_conversation_owner_can_add_members')
    }
    const user = findUserByEmail(state, String(email ?? '')) ?? botByHandle(email)
    if (!user) throw new ServerError('user_not_found')
    conversation.members.add(user.id)
    changed(conversation)
    return null
  })

  function botByHandle(handle) {
    const wanted = String(handle ?? '')
      .trim()
      .replace(/^@/, '')
      .toLowerCase()
    for (const user of state.users.values()) if (user.bot && user.handle === wanted) return user
    return null
  }

  server.handle('rename_conversation', (ctx, { conversation_id, name }) => {
    const conversation = ownedBy(ctx, conversation_id)
    const title = String(name ?? '').trim()
    if (!title || title.length > MAX_NAME) {
      throw new ServerError('conversation_name_must_be_between_1_and_120_characters')
    }
    conversation.name = title
    changed(conversation)
    return null
  })

  server.handle('set_conversation_avatar', (ctx, { conversation_id, body }) => {
    const conversation = ownedBy(ctx, conversation_id)
    if (
      typeof body !== 'string' ||
      !body.startsWith(AVATAR_PREFIX) ||
      body.length <= AVATAR_PREFIX.length
    ) {
      throw new ServerError('invalid_avatar')
    }
    conversation.thumbnail = body
    changed(conversation)
    return null
  })

  for (const [type, muted] of [
    ['mute_conversation', true],
    ['unmute_conversation', false],
  ]) {
    server.handle(type, (ctx, { conversation_id }) => {
      const conversation = findConversation(state, conversation_id)
      if (!conversation?.members.has(ctx.user.id)) throw new ServerError('conversation_not_found')
      if (muted) conversation.muted.add(ctx.user.id)
      else conversation.muted.delete(ctx.user.id)
      return null
    })
  }

  server.handle('close_preview', () => null)

  server.handle('poll_policy', (ctx, { conversation_id, mode }) => {
    const conversation = memberOf(ctx, conversation_id)
    if (mode !== undefined) {
      if (conversation.ownerId !== ctx.user.id) throw new ServerError('conversation_owner_required')
      if (mode !== 'restrict' && mode !== 'allow')
        throw new ServerError('conversation_update_failed')
      conversation.pollsAllowed = mode === 'allow'
    }
    return { allowed: conversation.pollsAllowed }
  })
}
