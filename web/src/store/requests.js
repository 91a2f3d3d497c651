// The one catalogue of the server's requests and events: the payload fields of
// every request in the order they are sent, which replies are lists, and the
// data fields of every event. Every store request goes through `createRequests`.

const none = []
const byName = ['name']
const byConversation = ['conversation_id']
const byUser = ['user_id']
const byMessage = ['message_id']

const fieldsOf = {
  login: ['email', 'password', 'name'],
  register: ['email', 'password', 'name'],
  profile: none,
  update_profile: ['about', 'preview', 'name', 'email', 'new_password', 'avatar_id'],

  conversations: none,
  contacts: none,
  contact_requests: none,
  blocked_users: none,
  unblock_user: byUser,
  accept_contact_request: byUser,
  block_contact_request: byUser,
  add_contact: ['user_id', 'email'],
  delete_contact: ['user_id', 'block_user'],
  open_direct: byUser,
  clear_direct_chat: byUser,
  search_users: ['email'],
  search_conversations: ['kind', 'name'],

  open_personal: ['kind'],
  open_named_conversation: byName,
  open_mentioned_user: ['email'],
  open_forward_source: byMessage,
  join_conversation: byName,
  leave_conversation: ['conversation_id', 'mode'],
  delete_conversation: byConversation,
  create_conversation: ['kind', 'name'],
  add_member: ['conversation_id', 'email'],
  rename_conversation: ['conversation_id', 'name'],
  set_conversation_avatar: ['conversation_id', 'body'],
  mute_conversation: byConversation,
  unmute_conversation: byConversation,
  close_preview: byConversation,
  poll_policy: ['conversation_id', 'mode'],

  history: ['conversation_id', 'before_id'],
  feed: ['before_id'],
  tag_posts: ['tag', 'before_id'],
  mark_read: ['conversation_id', 'read_message_id'],
  message_delivered: byMessage,
  member_profile: ['user_id', 'before_id'],
  subscribe_wall: byUser,
  unsubscribe_wall: byUser,
  tag_suggestions: ['tag'],

  send_message: ['conversation_id', 'body', 'link_url', 'reply_to_id', 'attachment_ids', 'poll'],
  edit_message: ['message_id', 'body', 'link_url'],
  delete_message: ['message_id', 'mode'],
  forward_message: ['message_id', 'target_id'],
  toggle_message_reaction: ['message_id', 'emoji'],
  link_preview: ['link_url'],
  get_pins: byConversation,
  pin_message: ['conversation_id', 'message_id', 'mode'],
  unpin_message: ['conversation_id', 'message_id', 'mode'],
  unpin_all: ['conversation_id', 'mode', 'message_id'],

  open_discussion: byMessage,
  discussion_info: byConversation,
  ban_discussion_commenter: ['conversation_id', 'user_id', 'days'],
  delete_discussion_comment: byMessage,

  bot_list: none,
  bot_stats: byName,
  bot_settings_read: byName,
  bot_settings_save: ['name', 'settings', 'avatar_id'],
  bot_commands_read: byName,
  bot_commands_save: ['name', 'commands'],
  bot_cancel: byName,
  bot_stop: byName,
  bot_resume: byName,
  bot_delete: byName,
  bot_token_status: byName,
  bot_token_issue: byName,
  bot_token_replace: byName,
  bot_token_revoke: byName,
  bot_dialog: byConversation,
  bot_block: byConversation,
  bot_disable: byConversation,
  bot_callback: ['conversation_id', 'message_id', 'body', 'name', 'form_data'],

  // Passed through for the console, the bot-rights panel, polls and Web Push.
  admin: ['admin'],
  chat_bots: byConversation,
  set_bot_rights: ['conversation_id', 'user_id', 'rights'],
  get_poll: ['conversation_id', 'message_id'],
  vote_poll: ['conversation_id', 'message_id', 'choices', 'revision'],
  close_poll: ['conversation_id', 'message_id', 'revision'],
  edit_poll: ['conversation_id', 'message_id', 'revision', 'poll'],
  webpush_config: none,
  webpush_subscribe: ['subscription'],
  webpush_unsubscribe: ['subscription_id'],
}

export const requestTypes = Object.freeze(Object.keys(fieldsOf))

// Replies whose `data` is a list: of records, or (tag suggestions) of texts.
const listReplies = new Set([
  'conversations',
  'contacts',
  'contact_requests',
  'blocked_users',
  'search_users',
  'search_conversations',
  'history',
  'feed',
  'tag_posts',
  'get_pins',
  'bot_list',
  'bot_commands_read',
  'chat_bots',
])

export const eventFields = Object.freeze({
  message: ['id', 'conversation_id'],
  message_edited: [
    'id',
    'conversation_id',
    'body',
    'edited_at',
    'link_preview',
    'link_pending',
    'keyboard',
  ],
  message_deleted: ['conversation_id', 'message_id'],
  message_hidden: ['conversation_id', 'message_id'],
  message_delivered: ['message_id'],
  message_read: ['message_id'],
  message_reactions_changed: ['conversation_id', 'message_id', 'reactions'],
  link_ready: ['link_pending', 'id', 'link_preview'],
  poll_changed: ['message_id'],
  pin_changed: ['conversation_id', 'notify'],
  preview_changed: ['conversation_id', 'kind', 'member_count', 'message_id'],
  wall_notification: ['conversation_id', 'sender_name', 'body'],
  wall_access_changed: none,
  discussion_ban_changed: ['conversation_id'],
  discussion_comment_count_changed: ['channel_id', 'post_id', 'comment_count'],
  conversations_changed: none,
  contact_requests_changed: none,
  conversation_deleted: ['conversation_id'],
  presence_changed: ['user_id', 'online'],
  avatar_changed: ['user_id', 'name', 'email', 'avatar_url'],
  bot_callback_answer: ['conversation_id', 'text'],
  server_changed: none,
  disconnected: none,
})

const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value)

// The payload of a request: the catalogue's fields in order, absent ones left out.
export function payloadOf(type, values = {}) {
  const fields = fieldsOf[type]
  if (!fields) throw new Error(`unknown request type ${type}`)
  for (const key of Object.keys(values)) {
    if (!fields.includes(key)) throw new Error(`${type} has no field ${key}`)
  }
  const payload = {}
  for (const key of fields) if (values[key] !== undefined) payload[key] = values[key]
  return payload
}

// `data` of a reply as a record, or null when it is missing or not an object.
export const recordOf = (reply) => (isRecord(reply?.data) ? reply.data : null)

// `data` of a list reply: missing or null is empty; entries of the wrong shape are dropped.
export function listOf(reply, texts = false) {
  const data = reply?.data
  if (!Array.isArray(data)) return []
  return data.filter(texts ? (entry) => typeof entry === 'string' : isRecord)
}

// An event frame as {type, data}: data is a record, or null when the frame carries none.
export function eventOf(frame) {
  if (!isRecord(frame) || typeof frame.type !== 'string') return null
  return { type: frame.type, data: isRecord(frame.data) ? frame.data : null }
}

export function createRequests(connection) {
  const send = async (type, values, timeout) =>
    connection.request(type, payloadOf(type, values), timeout)
  return {
    send,
    // Resolves with the reply's record (null when it has none).
    async record(type, values) {
      return recordOf(await send(type, values))
    },
    // Resolves with the reply's list ([] when it has none).
    async list(type, values) {
      if (!listReplies.has(type) && type !== 'tag_suggestions')
        throw new Error(`${type} does not answer a list`)
      return listOf(await send(type, values), type === 'tag_suggestions')
    },
  }
}
