// Derived views of the store: read-only values recomputed from the state, and
// the small text rules the screens show (last-seen, member counts, previews).

import { computed } from 'vue'
import { plainText } from '../markup/index.js'

// one | few | many for a count.
export function pluralForm(n, [one, few, many]) {
  const a = Math.abs(Math.trunc(Number(n) || 0)) % 100
  const b = a % 10
  if (a >= 11 && a <= 19) return many
  if (b >= 2 && b <= 4) return few
  if (b === 1) return one
  return many
}

const units = [
  { words: ['минуту', 'минуты', 'минут'], limit: 60, per: 60 },
  { words: ['час', 'часа', 'часов'], limit: 24, per: 24 },
  { words: ['день', 'дня', 'дней'], limit: 30, per: 30 },
  { words: ['месяц', 'месяца', 'месяцев'], limit: 12 },
]
const yearWords = ['год', 'года', 'лет']

const timeOf = (value) => {
  const ms = typeof value === 'number' ? value : Date.parse(value)
  return Number.isFinite(ms) ? ms : NaN
}

export function lastSeenText(lastSeenAt, now) {
  if (!lastSeenAt) return 'Недавно был'
  const seen = timeOf(lastSeenAt)
  if (Number.isNaN(seen)) return 'Недавно был'
  const minutes = Math.floor(Math.max(0, now - seen) / 60000)
  if (minutes < 1) return 'Был недавно'
  const said = (count, words) => `Был ${count} ${pluralForm(count, words)} назад`
  let count = minutes
  const days = Math.floor(minutes / 60 / 24)
  for (const unit of units) {
    if (count < unit.limit) return said(count, unit.words)
    if (!unit.per) break
    count = Math.floor(count / unit.per)
  }
  return said(Math.max(1, Math.floor(days / 365)), yearWords)
}

const isVoice = (attachment) => String(attachment?.file_name ?? '').startsWith('voice-message-')
const mimeOf = (attachment) => String(attachment?.mime_type ?? '')
const attachmentsOf = (message) => (Array.isArray(message?.attachments) ? message.attachments : [])
const bodyText = (message) =>
  String(plainText(typeof message?.body === 'string' ? message.body : '')).trim()

export function replyPreviewOf(message) {
  if (!message) return ''
  const text = bodyText(message)
  if (text) return text.replace(/\n/g, ' ').slice(0, 120)
  const files = attachmentsOf(message)
  if (files.some((a) => mimeOf(a).startsWith('video/') && !isVoice(a))) return 'Видео'
  if (files.some((a) => mimeOf(a).startsWith('audio/') || isVoice(a))) return 'Аудио'
  if (files.length) return files[0]?.file_name || 'Файл'
  return 'Сообщение'
}

export function itemSubtitleOf(item) {
  const last = item?.last_message
  if (!last || typeof last !== 'object') return 'Нет сообщений'
  const text = bodyText(last)
  if (text) return text.replace(/\s+/g, ' ').slice(0, 72)
  const files = attachmentsOf(last)
  if (files.some((a) => mimeOf(a).startsWith('image/'))) return 'Картинка'
  if (files.some((a) => mimeOf(a).startsWith('video/'))) return 'Видео'
  if (files.some((a) => mimeOf(a).startsWith('audio/') || isVoice(a))) return 'Аудио'
  if (files.length) return 'Файл'
  return 'Нет сообщений'
}

export function unreadCountOf(record) {
  const n = Number(record?.unread_count)
  return Number.isFinite(n) ? Math.max(0, n) : 0
}

const lower = (value) => String(value ?? '').toLocaleLowerCase()
const nameAndEmail = (entry) => lower(`${entry?.name ?? ''} ${entry?.email ?? ''}`)
// Every entry matches no query: the locale-aware lowering of 200 names is skipped then.
const matchesQuery = (entry, query) => !query || nameAndEmail(entry).includes(query)

// Contacts matching the query, then (for a non-empty query) directory users that are not contacts.
export function mergeDirectoryUsers(contacts, directory, query) {
  const kept = contacts.filter((contact) => matchesQuery(contact, query))
  if (!query) return kept
  const known = new Set(contacts.map((contact) => contact?.id))
  const found = directory
    .filter((entry) => entry && !entry.kind && !known.has(entry.id))
    .map((entry) => ({ ...entry, name: entry.name || entry.email, directoryUser: true }))
  return [...kept, ...found]
}

const emptyPrompts = {
  contacts: 'Выберите контакт для начала диалога',
  requests: 'Выберите запрос на переписку',
  group: 'Выберите группу для общения',
  channel: 'Выберите канал для просмотра',
}

// One formatter per format: toLocaleString builds a new one on every call,
// and the timeline asks for a time and a day per row.
const formatters = new Map()
const TIME_FORMAT = { hour: '2-digit', minute: '2-digit' }
const DAY_FORMAT = { day: 'numeric', month: 'long', year: 'numeric' }
const dateOrEmpty = (value, options) => {
  const date = new Date(timeOf(value))
  if (Number.isNaN(date.getTime())) return ''
  let format = formatters.get(options)
  if (!format) formatters.set(options, (format = new Intl.DateTimeFormat(undefined, options)))
  return format.format(date)
}

export function installDerived(vm, ctx) {
  const list = (value) => (Array.isArray(value) ? value : [])
  const contactById = (id) => list(vm.contacts).find((contact) => contact?.id === id)

  const botIdentity = (record, contact) => {
    if (!record || (record.kind && record.kind !== 'direct')) return null
    if (record.system_bot || contact?.system_bot) {
      return { tag: '@BotMaster', subtitle: 'Системный бот · @BotMaster' }
    }
    const dialog =
      record.kind === 'direct' && vm.dialogBot && vm.dialogBot.chat === record.id
        ? vm.dialogBot
        : null
    const handle = [record.email, contact?.email].find(
      (value) => typeof value === 'string' && value.startsWith('@'),
    )
    const tag = dialog?.tag || handle || ''
    if (!tag && !record.managed_bot && !dialog) return null
    return { tag, subtitle: tag ? `Бот ${tag}` : 'Бот', about: dialog?.about }
  }

  const replyAuthor = (message) => {
    if (!message) return ''
    const open = vm.selected
    if (open?.kind === 'channel') return open.name
    if (typeof message.sender_name === 'string' && message.sender_name.trim())
      return message.sender_name
    if (message.sender_id === vm.userId) return vm.profileName || 'Вы'
    if (open?.kind === 'direct') return open.name
    return ''
  }
  const quotedMessage = (message) =>
    list(vm.messages).find((shown) => shown?.id === message?.reply_to_id)

  Object.assign(vm, {
    visibleSections: computed(() =>
      vm.sections.filter(
        (row) =>
          !(row.id === 'feed' && !vm.socialNetwork) &&
          !(row.id === 'requests' && !list(vm.contactRequests).length),
      ),
    ),
    sectionName: computed(
      () => vm.sections.find((row) => row.id === vm.section)?.name ?? vm.section,
    ),
    forwardContacts: computed(() =>
      list(vm.contacts)
        .filter(
          (contact) =>
            contact &&
            (!contact.kind || contact.kind === 'direct') &&
            botIdentity(contact, contact) === null,
        )
        .map((contact) => ({ contact, at: timeOf(contact.last_message?.created_at) || 0 }))
        .sort((a, b) => b.at - a.at)
        .map(({ contact }) => contact),
    ),
    filteredConversations: computed(() => {
      const query = lower(String(vm.searchQuery ?? '').trim())
      if (vm.section === 'contacts')
        return mergeDirectoryUsers(list(vm.contacts), list(vm.directoryConversations), query)
      let entries
      if (vm.section === 'requests') entries = list(vm.contactRequests)
      else
        entries = [
          ...list(vm.conversations).filter((entry) => entry?.kind === vm.section),
          ...list(vm.directoryConversations).filter(
            (entry) => entry?.kind === vm.section && entry.joined === false,
          ),
        ]
      return entries.filter(
        (entry) =>
          matchesQuery(entry, query) || (entry.slug && lower(`@${entry.slug}`).startsWith(query)),
      )
    }),
    previewing: computed(() => vm.selected?.joined === false),
    canPost: computed(() => {
      const open = vm.selected
      if (!open) return true
      if (open.contact_preview || vm.previewing || vm.section === 'requests') return false
      const bot = vm.dialogBot
      if (bot && bot.chat === open.id && (bot.enabled === false || bot.blocked)) return false
      if (open.kind === 'tag' || open.kind === 'feed') return false
      if (open.kind === 'discussion') return vm.discussion?.can_comment === true
      return open.kind !== 'channel' || open.owner_id === vm.userId
    }),
    canSend: computed(
      () =>
        Boolean(vm.selected) &&
        vm.canPost &&
        (String(vm.draft ?? '').trim() !== '' || list(vm.pendingFiles).length > 0) &&
        !vm.busy,
    ),
    emptyPrompt: computed(() => emptyPrompts[vm.section]),
    selectedBot: computed(() =>
      vm.selected?.kind === 'direct'
        ? botIdentity(vm.selected, contactById(vm.selected.contact_id))
        : null,
    ),
    readAnchorId: computed(() => vm.pendingReadAnchor?.id ?? ''),
    preserveBottomPosition: computed(() => ctx.internal.stickToBottom),

    pushMuted: (conversationId) =>
      Boolean(list(vm.conversations).find((entry) => entry?.id === conversationId)?.push_muted),
    initials: (name = '') => {
      const trimmed = String(name ?? '').trim()
      return trimmed ? trimmed[0].toLocaleUpperCase() : 'Z'
    },
    botIdentity,
    headerSubtitle: (record) => {
      if (record?.kind === 'saved') return 'Только вы видите эти сообщения'
      if (record?.kind === 'wall') return `Подписчиков ${record.subscriber_count ?? '—'}`
      if (record?.kind === 'feed') return 'Ваши публикации и записи контактов'
      if (!record) return ''
      if (record.kind === 'direct') {
        const contact = contactById(record.contact_id)
        const bot = botIdentity(record, contact)
        if (bot) return bot.subtitle
        if (!contact) return ''
        if (contact.online) return 'В сети'
        return lastSeenText(contact.last_seen_at, ctx.clock.value)
      }
      const n = Number(record.member_count) || 0
      const words =
        record.kind === 'channel'
          ? ['подписчик', 'подписчика', 'подписчиков']
          : ['участник', 'участника', 'участников']
      return `${n} ${pluralForm(n, words)}`
    },
    replyPreview: replyPreviewOf,
    replyAuthor,
    quoteAuthor: (message) => message?.quote_author || replyAuthor(quotedMessage(message)),
    quotePreview: (message) => {
      if (typeof message?.quote_text === 'string' && message.quote_text.trim())
        return message.quote_text
      const quoted = quotedMessage(message)
      return quoted ? replyPreviewOf(quoted) : 'Исходное сообщение удалено или недоступно'
    },
    itemSelected: (item) => {
      if (vm.section === 'contacts') return vm.selected?.contact_id === item?.id
      if (vm.section === 'requests') return vm.selectedRequest?.sender_id === item?.sender_id
      return vm.selected?.id === item?.id
    },
    itemSubtitle: itemSubtitleOf,
    unreadCount: unreadCountOf,
    formatTime: (value) => dateOrEmpty(value, TIME_FORMAT),
    formatDay: (value) => dateOrEmpty(value, DAY_FORMAT),
  })
}

// Unread total over every list record with an id; records sharing an id count once, at their largest.
export function totalUnread(vm) {
  const byId = new Map()
  for (const record of [...(vm.contacts ?? []), ...(vm.conversations ?? [])]) {
    if (record?.id === undefined || record?.id === null) continue
    byId.set(record.id, Math.max(byId.get(record.id) ?? 0, unreadCountOf(record)))
  }
  let sum = 0
  for (const n of byId.values()) sum += n
  return sum
}
