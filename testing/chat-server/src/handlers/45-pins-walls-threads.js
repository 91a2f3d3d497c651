// Pins, walls and member profiles, and comment threads.
import { ServerError } from '../errors.js'
import {
  accessFor,
  areContacts,
  canRead,
  createConversation,
  findConversation,
  findMessage,
  messagesOf,
  pageOf,
  PAGE_SIZE,
  personalOf,
  removeMessage,
  setOf,
  tell,
  userById,
  world,
} from '../world.js'

export default function register(server) {
  const { state } = server
  const w = world(state)
  const { view, views, readable, shownMessage, announce, countComments } = accessFor(server)

  // --- pins

  function pinList(ctx, conversation) {
    return messagesOf(state, conversation.id, ctx.user.id)
      .filter(
        (m) =>
          m.pins.personal.has(ctx.user.id) || (m.pins.shared && !m.pins.hiddenFor.has(ctx.user.id)),
      )
      .reverse()
      .map((m) => ({
        ...view(ctx, m),
        personal: m.pins.personal.has(ctx.user.id),
        shared: m.pins.shared,
        preview: m.body.slice(0, 120),
      }))
  }

  const pinChanged = (ctx, conversation, notify) => {
    if (notify)
      announce(ctx, conversation, 'pin_changed', { conversation_id: conversation.id, notify: true })
    tell(
      server,
      [ctx.user.id],
      'pin_changed',
      { conversation_id: conversation.id, notify: false },
      ctx.connection,
    )
  }

  function pinTarget(ctx, conversation_id, message_id) {
    const conversation = readable(ctx, conversation_id)
    const { message } = shownMessage(ctx, message_id)
    if (message.conversation_id !== conversation.id) throw new ServerError('message_unavailable')
    return { conversation, message }
  }

  server.handle('get_pins', (ctx, { conversation_id }) =>
    pinList(ctx, readable(ctx, conversation_id)),
  )

  server.handle('pin_message', (ctx, { conversation_id, message_id, mode }) => {
    const { conversation, message } = pinTarget(ctx, conversation_id, message_id)
    if (mode === 'personal') message.pins.personal.add(ctx.user.id)
    else if (mode === 'shared') {
      if (conversation.kind === 'channel' && conversation.ownerId !== ctx.user.id) {
        throw new ServerError('conversation_owner_required')
      }
      message.pins.shared = true
      message.pins.hiddenFor.clear()
    } else throw new ServerError('message_unavailable')
    pinChanged(ctx, conversation, mode === 'shared')
    return null
  })

  function unpin(ctx, message, mode) {
    if (mode === 'personal') message.pins.personal.delete(ctx.user.id)
    else if (mode === 'shared') message.pins.shared = false
    else if (mode === 'hide') message.pins.hiddenFor.add(ctx.user.id)
    else if (mode === 'both') {
      message.pins.personal.delete(ctx.user.id)
      message.pins.shared = false
    } else throw new ServerError('message_unavailable')
  }

  server.handle('unpin_message', (ctx, { conversation_id, message_id, mode }) => {
    if (mode === 'both') throw new ServerError('message_unavailable')
    const { conversation, message } = pinTarget(ctx, conversation_id, message_id)
    unpin(ctx, message, mode)
    pinChanged(ctx, conversation, mode === 'shared')
    return null
  })

  server.handle('unpin_all', (ctx, { conversation_id, mode, message_id }) => {
    const conversation = readable(ctx, conversation_id)
    const list =
      message_id === undefined
        ? messagesOf(state, conversation.id, ctx.user.id)
        : [pinTarget(ctx, conversation_id, message_id).message]
    for (const message of list) unpin(ctx, message, mode)
    pinChanged(ctx, conversation, mode === 'shared' || mode === 'both')
    return null
  })

  // --- walls and member profiles

  server.handle('member_profile', (ctx, { user_id, before_id }) => {
    const user = userById(state, user_id)
    if (!user) throw new ServerError('user_not_found')
    const self = user.id === ctx.user.id
    const full = self || areContacts(state, ctx.user.id, user.id)
    const wall = personalOf(state, user.id, 'wall')
    const posts = messagesOf(state, wall.id, ctx.user.id)
    const shown = full || user.preview ? pageOf(posts, before_id) : []
    const page = full ? shown : shown.slice(0, 3)
    return {
      id: user.id,
      name: user.name,
      about: user.about,
      avatar_url: user.avatarUrl ?? '',
      full,
      posts: views(ctx, page),
      more: full && shown.length === PAGE_SIZE && posts.some((m) => m.id < shown.at(-1).id),
      wall_subscribed: self || full ? null : setOf(w.subscriptions, ctx.user.id).has(user.id),
    }
  })

  for (const [type, on] of [
    ['subscribe_wall', true],
    ['unsubscribe_wall', false],
  ]) {
    server.handle(type, (ctx, { user_id }) => {
      const user = userById(state, user_id)
      if (!user || user.id === ctx.user.id) throw new ServerError('user_not_found')
      if (on) setOf(w.subscriptions, ctx.user.id).add(user.id)
      else setOf(w.subscriptions, ctx.user.id).delete(user.id)
      return null
    })
  }

  // --- comment threads

  function threadOf(post, channel) {
    for (const conversation of w.conversations.values()) {
      if (conversation.kind === 'discussion' && conversation.post?.postId === post.id)
        return conversation
    }
    const thread = createConversation(state, {
      kind: 'discussion',
      name: 'Комментарии',
      ownerId: channel.ownerId,
    })
    thread.post = { channelId: channel.id, postId: post.id }
    return thread
  }

  function thread(ctx, id) {
    const conversation = findConversation(state, id)
    if (conversation?.kind !== 'discussion' || !canRead(state, conversation, ctx.user.id)) {
      throw new ServerError('conversation_not_found')
    }
    return conversation
  }

  server.handle('open_discussion', (ctx, { message_id }) => {
    const { message, conversation } = shownMessage(ctx, message_id)
    if (!['channel', 'wall'].includes(conversation.kind))
      throw new ServerError('message_unavailable')
    if (!state.settings.socialNetwork) throw new ServerError('conversation_unavailable')
    return { conversation_id: threadOf(message, conversation).id }
  })

  server.handle('discussion_info', (ctx, { conversation_id }) => {
    const conversation = thread(ctx, conversation_id)
    const post = findMessage(state, conversation.post.postId)
    if (!post) throw new ServerError('message_unavailable')
    const until = conversation.banned.get(ctx.user.id)
    return {
      owner_id: conversation.ownerId,
      post: view(ctx, post),
      can_comment: !(until && until > Date.now()),
      is_owner: conversation.ownerId === ctx.user.id,
      comment_count: post.comment_count,
    }
  })

  server.handle('ban_discussion_commenter', (ctx, { conversation_id, user_id, days }) => {
    const conversation = thread(ctx, conversation_id)
    if (conversation.ownerId !== ctx.user.id) throw new ServerError('conversation_owner_required')
    const user = userById(state, user_id)
    if (!user || user.id === ctx.user.id) throw new ServerError('user_not_found')
    const span = Number(days) > 0 ? Number(days) * 24 * 3600 * 1000 : Infinity
    conversation.banned.set(user.id, Date.now() + span)
    tell(server, [user.id], 'discussion_ban_changed', { conversation_id: conversation.id })
    return null
  })

  server.handle('delete_discussion_comment', (ctx, { message_id }) => {
    const { message, conversation } = shownMessage(ctx, message_id)
    if (conversation.kind !== 'discussion') throw new ServerError('message_unavailable')
    if (conversation.ownerId !== ctx.user.id && message.sender_id !== ctx.user.id) {
      throw new ServerError('message_deletion_failed')
    }
    removeMessage(state, message)
    announce(ctx, conversation, 'message_deleted', {
      conversation_id: conversation.id,
      message_id: message.id,
    })
    countComments(conversation)
    return null
  })
}
