// Lists, contacts, contact requests, blocks and the directory search.
import { ServerError } from '../errors.js'
import { findUserByEmail, hashPassword, ownProfile } from '../state.js'
import {
  addContacts,
  areContacts,
  contactView,
  conversationView,
  directBetween,
  hasBlocked,
  removeContacts,
  setOf,
  tell,
  userById,
  world,
} from '../world.js'

const requestView = (state, request) => {
  const sender = state.users.get(request.sender_id)
  return {
    id: request.id,
    sender_id: request.sender_id,
    conversation_id: request.conversation_id,
    name: sender?.name ?? '',
    body: request.body,
    avatar_url: sender?.avatarUrl ?? '',
  }
}

// Directory users look like contacts, without the contact's `kind`.
const withoutKind = ({ kind: _kind, ...record }) => record

function requiredUser(state, id, code = 'user_not_found') {
  const user = userById(state, id)
  if (!user) throw new ServerError(code)
  return user
}

export default function register(server) {
  const { state } = server

  server.handle('conversations', (ctx) =>
    [...world(state).conversations.values()]
      .filter((c) => c.members.has(ctx.user.id) && ['group', 'channel', 'direct'].includes(c.kind))
      .filter((c) => c.kind !== 'direct' || (c.members.size === 2 && hasHistoryOrContact(ctx, c)))
      .map((c) => conversationView(state, c, ctx.user.id)),
  )

  // A direct chat shows in the list once it has messages or its partner is a contact.
  function hasHistoryOrContact(ctx, conversation) {
    const partner = [...conversation.members].find((id) => id !== ctx.user.id)
    return (
      areContacts(state, ctx.user.id, partner) ||
      (world(state).byConversation.get(conversation.id)?.length ?? 0) > 0
    )
  }

  server.handle('contacts', (ctx) =>
    [...setOf(world(state).contacts, ctx.user.id)]
      .map((id) => state.users.get(id))
      .filter(Boolean)
      .map((user) => contactView(server, user, ctx.user.id)),
  )

  server.handle('contact_requests', (ctx) =>
    [...world(state).requests.values()]
      .filter((request) => request.recipient_id === ctx.user.id)
      .map((request) => requestView(state, request)),
  )

  server.handle('blocked_users', (ctx) =>
    [...setOf(world(state).blocked, ctx.user.id)]
      .map((id) => state.users.get(id))
      .filter(Boolean)
      .map((user) => ({ id: user.id, name: user.name, avatar_url: user.avatarUrl ?? '' })),
  )

  server.handle('unblock_user', (ctx, { user_id }) => {
    const user = requiredUser(state, user_id)
    setOf(world(state).blocked, ctx.user.id).delete(user.id)
    return null
  })

  const takeRequest = (ctx, senderId) => {
    const sender = requiredUser(state, senderId, 'request_unavailable')
    const request = [...world(state).requests.values()].find(
      (entry) => entry.sender_id === sender.id && entry.recipient_id === ctx.user.id,
    )
    if (!request) throw new ServerError('request_unavailable')
    world(state).requests.delete(request.id)
    return sender
  }

  server.handle('accept_contact_request', (ctx, { user_id }) => {
    const sender = takeRequest(ctx, user_id)
    addContacts(state, ctx.user.id, sender.id)
    ctx.emit('contact_requests_changed', null)
    tell(server, [sender.id], 'conversations_changed', null)
    return null
  })

  server.handle('block_contact_request', (ctx, { user_id }) => {
    const sender = takeRequest(ctx, user_id)
    setOf(world(state).blocked, ctx.user.id).add(sender.id)
    return null
  })

  server.handle('add_contact', (ctx, { user_id, email }) => {
    const user =
      user_id !== undefined ? userById(state, user_id) : findUserByEmail(state, String(email ?? ''))
    if (!user) throw new ServerError('user_not_found')
    if (user.id === ctx.user.id) throw new ServerError('cannot_add_yourself')
    if (hasBlocked(state, user.id, ctx.user.id))
      throw new ServerError('user_blocked_you_or_is_unavailable')
    addContacts(state, ctx.user.id, user.id)
    tell(server, [user.id], 'conversations_changed', null)
    return null
  })

  server.handle('delete_contact', (ctx, { user_id, block_user }) => {
    const user = requiredUser(state, user_id, 'contact_not_found')
    removeContacts(state, ctx.user.id, user.id)
    if (block_user === true) setOf(world(state).blocked, ctx.user.id).add(user.id)
    tell(server, [user.id], 'conversations_changed', null)
    return null
  })

  server.handle('open_direct', (ctx, { user_id }) => {
    const user = requiredUser(state, user_id, 'could_not_open_contact_conversation')
    return conversationView(state, directBetween(state, ctx.user.id, user.id), ctx.user.id)
  })

  server.handle('clear_direct_chat', (ctx, { user_id }) => {
    const user = requiredUser(state, user_id, 'contact_not_found')
    const direct = directBetween(state, ctx.user.id, user.id)
    const newest = world(state).byConversation.get(direct.id)?.at(-1)
    direct.cleared.set(ctx.user.id, newest?.id ?? 0)
    return null
  })

  server.handle('search_users', (ctx, { email }) => {
    const query = String(email ?? '')
      .trim()
      .toLowerCase()
    if (!query) return []
    return [...state.users.values()]
      .filter((user) => user.id !== ctx.user.id && !user.bot && !user.systemBot)
      .filter((user) => `${user.name} ${user.email}`.toLowerCase().includes(query))
      .slice(0, 20)
      .map((user) => withoutKind(contactView(server, user, ctx.user.id)))
  })

  server.handle('search_conversations', (ctx, { kind, name }) => {
    if (kind !== 'group' && kind !== 'channel')
      throw new ServerError('channel_and_group_search_unavailable')
    const query = String(name ?? '')
      .trim()
      .replace(/^@/, '')
      .toLowerCase()
    return [...world(state).conversations.values()]
      .filter((c) => c.kind === kind && c.slug)
      .filter((c) => !query || `${c.name} ${c.slug}`.toLowerCase().includes(query))
      .slice(0, 20)
      .map((c) => conversationView(state, c, ctx.user.id))
  })

  server.handle('update_profile', async (ctx, { about, preview, name, email, new_password }) => {
    const user = ctx.user
    const nextName = String(name ?? user.name).trim()
    if (!nextName || nextName.length > 64) throw new ServerError('valid_name_required')
    const nextEmail = String(email ?? user.email)
      .trim()
      .toLowerCase()
    if (nextEmail !== user.email) {
      if (!state.settings.registrationEnabled)
        throw new ServerError('email_changes_are_disabled_by_the_server')
      if (!/^[^\s@]+@[^\s@]+$/.test(nextEmail)) throw new ServerError('valid_email_required')
      if (findUserByEmail(state, nextEmail))
        throw new ServerError('profile_update_failed_email_may_already_be_in_use')
    }
    if (new_password && String(new_password).length < 8)
      throw new ServerError('password_must_be_at_least_8_characters')
    if (new_password) user.passwordHash = await hashPassword(String(new_password))
    Object.assign(user, {
      name: nextName,
      email: nextEmail,
      about: typeof about === 'string' ? about.trim() : user.about,
      preview: typeof preview === 'boolean' ? preview : user.preview,
    })
    const change = {
      user_id: user.id,
      name: user.name,
      email: user.email,
      avatar_url: user.avatarUrl,
    }
    tell(server, [...setOf(world(state).contacts, user.id)], 'avatar_changed', change)
    return ownProfile(state, user)
  })
}
