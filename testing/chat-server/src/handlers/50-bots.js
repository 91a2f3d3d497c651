// Bots: the user's own bots (list, statistics, settings, commands, keys), the
// dialog record of a chat with a bot, button callbacks and bot rights in a chat.
import { createHash, randomBytes } from 'node:crypto'
import { ServerError } from '../errors.js'
import { findConversation, findMessage, setOf, tell, userById, world } from '../world.js'

const COMMAND = /^\/\w+$/

const defaultRights = () => ({ read: true, write: true, delete: false, pin: false })

export default function register(server) {
  const { state } = server

  // A bot of the signed-in user by its handle (without "@").
  function ownBot(ctx, name) {
    const handle = String(name ?? '')
      .replace(/^@/, '')
      .toLowerCase()
    for (const user of state.users.values()) {
      if (user.bot && user.handle === handle && user.ownerId === ctx.user.id) return user
    }
    throw new ServerError('user_not_found')
  }

  const entryOf = (bot) => ({ handle: bot.handle, status: bot.status })
  const tokenOf = (bot, secret) => ({
    issued: Boolean(bot.tokenHash),
    active: Boolean(bot.tokenHash) && bot.status === 'active',
    ...(secret ? { secret } : {}),
  })

  server.handle('bot_list', (ctx) =>
    [...state.users.values()].filter((u) => u.bot && u.ownerId === ctx.user.id).map(entryOf),
  )

  server.handle('bot_stats', (ctx, { name }) => ({ ...ownBot(ctx, name).stats }))

  server.handle('bot_settings_read', (ctx, { name }) => {
    const bot = ownBot(ctx, name)
    return {
      id: bot.id,
      has_avatar: Boolean(bot.avatarUrl),
      display: bot.name,
      about: bot.about,
      greeting: bot.greeting,
      groups: bot.groups,
      channels: bot.channels,
    }
  })

  server.handle('bot_settings_save', (ctx, { name, settings }) => {
    const bot = ownBot(ctx, name)
    if (!settings || typeof settings !== 'object') throw new ServerError('valid_name_required')
    const display = String(settings.display ?? bot.name).trim()
    if (!display || display.length > 64) throw new ServerError('valid_name_required')
    Object.assign(bot, {
      name: display,
      about: String(settings.about ?? ''),
      greeting: String(settings.greeting ?? ''),
      groups: settings.groups === true,
      channels: settings.channels === true,
    })
    if (settings.remove_avatar === true) bot.avatarUrl = ''
    return null
  })

  server.handle('bot_commands_read', (ctx, { name }) =>
    ownBot(ctx, name).commands.map((c) => ({ ...c })),
  )

  server.handle('bot_commands_save', (ctx, { name, commands }) => {
    const bot = ownBot(ctx, name)
    const list = Array.isArray(commands) ? commands : []
    if (!list.every((c) => COMMAND.test(String(c?.command ?? ''))))
      throw new ServerError('invalid_message_or_body')
    bot.commands = list.map((c) => ({
      command: c.command,
      description: String(c.description ?? ''),
    }))
    return null
  })

  const setStatus = (type, from, to) =>
    server.handle(type, (ctx, { name }) => {
      const bot = ownBot(ctx, name)
      if (!from.includes(bot.status)) throw new ServerError('request_unavailable')
      bot.status = to
      return null
    })
  setStatus('bot_stop', ['active'], 'stopped')
  setStatus('bot_resume', ['stopped'], 'active')

  for (const type of ['bot_cancel', 'bot_delete']) {
    server.handle(type, (ctx, { name }) => {
      const bot = ownBot(ctx, name)
      if (type === 'bot_cancel' && bot.status !== 'pending')
        throw new ServerError('request_unavailable')
      state.users.delete(bot.id)
      return null
    })
  }

  server.handle('bot_token_status', (ctx, { name }) => tokenOf(ownBot(ctx, name)))
  for (const type of ['bot_token_issue', 'bot_token_replace']) {
    server.handle(type, (ctx, { name }) => {
      const bot = ownBot(ctx, name)
      if (type === 'bot_token_issue' && bot.tokenHash) throw new ServerError('request_unavailable')
      const secret = `${bot.id}:${randomBytes(24).toString('base64url')}`
      // Only a digest is kept: the key is shown once, in this reply.
      bot.tokenHash = createHash('sha256').update(secret).digest('hex')
      return tokenOf(bot, secret)
    })
  }
  server.handle('bot_token_revoke', (ctx, { name }) => {
    const bot = ownBot(ctx, name)
    bot.tokenHash = null
    return tokenOf(bot)
  })

  // --- a chat with a user-made bot

  function botChat(ctx, conversationId) {
    const conversation = findConversation(state, conversationId)
    if (conversation?.kind !== 'direct' || !conversation.members.has(ctx.user.id)) {
      throw new ServerError('conversation_not_found')
    }
    const bot = [...conversation.members].map((id) => userById(state, id)).find((u) => u?.bot)
    if (!bot) throw new ServerError('contact_not_found')
    return { conversation, bot }
  }

  const dialogOf = (ctx, bot) => ({
    bot_id: bot.id,
    commands: bot.commands.map((c) => ({ ...c })),
    about: bot.about,
    greeting: bot.greeting,
    enabled: !setOf(bot.disabledBy, ctx.user.id).has(true),
    blocked: setOf(world(state).blocked, ctx.user.id).has(bot.id),
    tag: `@${bot.handle}`,
  })

  server.handle('bot_dialog', (ctx, { conversation_id }) =>
    dialogOf(ctx, botChat(ctx, conversation_id).bot),
  )

  server.handle('bot_block', (ctx, { conversation_id }) => {
    const { bot } = botChat(ctx, conversation_id)
    const blocked = setOf(world(state).blocked, ctx.user.id)
    if (blocked.has(bot.id)) blocked.delete(bot.id)
    else blocked.add(bot.id)
    return dialogOf(ctx, bot)
  })

  server.handle('bot_disable', (ctx, { conversation_id }) => {
    const { bot } = botChat(ctx, conversation_id)
    const flags = setOf(bot.disabledBy, ctx.user.id)
    if (flags.has(true)) flags.delete(true)
    else flags.add(true)
    return dialogOf(ctx, bot)
  })

  server.handle('bot_callback', (ctx, { conversation_id, message_id, body }) => {
    const { conversation, bot } = botChat(ctx, conversation_id)
    const message = findMessage(state, message_id)
    if (!message || message.conversation_id !== conversation.id)
      throw new ServerError('message_unavailable')
    bot.stats.clicks += 1
    tell(server, [ctx.user.id], 'bot_callback_answer', {
      conversation_id: conversation.id,
      text: `${bot.name}: ${String(body ?? '')}`,
    })
    return null
  })

  // --- bot rights in a group or channel

  function ownedChat(ctx, id) {
    const conversation = findConversation(state, id)
    if (!conversation || !['group', 'channel'].includes(conversation.kind)) {
      throw new ServerError('conversation_not_found')
    }
    if (conversation.ownerId !== ctx.user.id) throw new ServerError('conversation_owner_required')
    conversation.botRights ??= new Map()
    return conversation
  }

  server.handle('chat_bots', (ctx, { conversation_id }) => {
    const conversation = ownedChat(ctx, conversation_id)
    return [...conversation.members]
      .map((id) => userById(state, id))
      .filter((user) => user?.bot)
      .map((bot) => ({
        id: bot.id,
        name: bot.name,
        tag: `@${bot.handle}`,
        rights: { ...(conversation.botRights.get(bot.id) ?? defaultRights()) },
      }))
  })

  server.handle('set_bot_rights', (ctx, { conversation_id, user_id, rights }) => {
    const conversation = ownedChat(ctx, conversation_id)
    const bot = userById(state, user_id)
    if (!bot?.bot || !conversation.members.has(bot.id)) throw new ServerError('user_not_found')
    if (!rights || typeof rights !== 'object') throw new ServerError('conversation_update_failed')
    conversation.botRights.set(bot.id, { ...rights })
    return null
  })
}
