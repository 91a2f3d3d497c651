// Polls and quizzes on poll messages, and the Web Push subscription requests.
import { ServerError } from '../errors.js'
import { canRead, findConversation, findMessage, userById, world } from '../world.js'

export default function register(server) {
  const { state } = server

  function pollMessage(ctx, conversation_id, message_id) {
    const message = findMessage(state, message_id)
    const conversation = message && findConversation(state, message.conversation_id)
    if (!message?.poll || !canRead(state, conversation, ctx.user.id))
      throw new ServerError('message_unavailable')
    if (conversation_id !== undefined && String(conversation_id) !== String(conversation.id)) {
      throw new ServerError('message_unavailable')
    }
    return { message, conversation, poll: message.poll }
  }

  const isClosed = (poll) =>
    poll.closed || (poll.definition.ends_at > 0 && poll.definition.ends_at * 1000 <= Date.now())

  function stale(poll, revision) {
    if (revision !== poll.revision) throw new ServerError('chat_changed')
  }

  const changed = (conversation, message) => {
    for (const connection of server.connections) {
      if (
        conversation.members.has(connection.userId) ||
        conversation.ownerId === connection.userId
      ) {
        server.send(connection, { type: 'poll_changed', data: { message_id: message.id } })
      }
    }
  }

  server.handle('get_poll', (ctx, { conversation_id, message_id }) => {
    const { message, poll } = pollMessage(ctx, conversation_id, message_id)
    const definition = poll.definition
    const mine = poll.votes.get(ctx.user.id) ?? []
    const closed = isClosed(poll)
    const shown =
      definition.results === 'always' ||
      (definition.results === 'closed' ? closed : mine.length > 0 || closed)
    const counts = definition.options.map(
      (_, index) => [...poll.votes.values()].filter((choices) => choices.includes(index)).length,
    )
    const own = message.sender_id === ctx.user.id
    return {
      poll: definition,
      revision: poll.revision,
      mine,
      ...(shown ? { counts } : {}),
      total: poll.votes.size,
      closed,
      ...(shown && definition.public
        ? {
            names: definition.options.map((_, index) =>
              [...poll.votes]
                .filter(([, choices]) => choices.includes(index))
                .map(([id]) => userById(state, id)?.name ?? ''),
            ),
          }
        : {}),
      can_edit: own && !closed,
      can_close: own && !closed,
    }
  })

  server.handle('vote_poll', (ctx, { conversation_id, message_id, choices, revision }) => {
    const { message, conversation, poll } = pollMessage(ctx, conversation_id, message_id)
    stale(poll, revision)
    if (isClosed(poll)) throw new ServerError('message_unavailable')
    const picked = Array.isArray(choices) ? [...new Set(choices)] : []
    const count = poll.definition.options.length
    if (!picked.every((i) => Number.isInteger(i) && i >= 0 && i < count)) {
      throw new ServerError('invalid_message_or_body')
    }
    if (picked.length > 1 && !poll.definition.multiple)
      throw new ServerError('invalid_message_or_body')
    const had = poll.votes.has(ctx.user.id)
    if (!picked.length) {
      if (poll.definition.retract === false) throw new ServerError('invalid_message_or_body')
      poll.votes.delete(ctx.user.id)
    } else {
      if (had && poll.definition.change === false) throw new ServerError('invalid_message_or_body')
      poll.votes.set(ctx.user.id, picked)
    }
    poll.revision += 1
    changed(conversation, message)
    return null
  })

  server.handle('close_poll', (ctx, { conversation_id, message_id, revision }) => {
    const { message, conversation, poll } = pollMessage(ctx, conversation_id, message_id)
    if (message.sender_id !== ctx.user.id) throw new ServerError('message_update_failed')
    stale(poll, revision)
    poll.closed = true
    poll.revision += 1
    changed(conversation, message)
    return null
  })

  server.handle('edit_poll', (ctx, { conversation_id, message_id, revision, poll: definition }) => {
    const { message, conversation, poll } = pollMessage(ctx, conversation_id, message_id)
    if (message.sender_id !== ctx.user.id) throw new ServerError('message_update_failed')
    stale(poll, revision)
    const options = Array.isArray(definition?.options) ? definition.options : []
    if (!String(definition?.question ?? '').trim() || options.length < 2 || options.length > 20) {
      throw new ServerError('invalid_message_or_body')
    }
    poll.definition = definition
    poll.revision += 1
    changed(conversation, message)
    return null
  })

  // Web Push: this server sends none; subscriptions are kept so that a client can be checked.
  const subscriptions = () => (world(state).pushSubscriptions ??= new Map())

  server.handle('webpush_config', () => ({ enabled: false, public_key: '' }))

  server.handle('webpush_subscribe', (ctx, { subscription }) => {
    if (!subscription || typeof subscription.endpoint !== 'string') {
      throw new ServerError('invalid_push_subscription')
    }
    subscriptions().set(subscription.endpoint, { userId: ctx.user.id, subscription })
    return null
  })

  server.handle('webpush_unsubscribe', (ctx, { subscription_id }) => {
    subscriptions().delete(String(subscription_id ?? ''))
    return null
  })
}
