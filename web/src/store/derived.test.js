import { describe, expect, test } from 'vitest'
import { pluralForm } from './derived.js'
import { nextTick } from 'vue'
import { createStore, memoryStorage } from './testing.js'

const minute = 60_000
const day = 24 * 60 * minute

describe('plural rule', () => {
  test.each([
    [1, 'one'],
    [2, 'few'],
    [4, 'few'],
    [5, 'many'],
    [11, 'many'],
    [14, 'many'],
    [19, 'many'],
    [21, 'one'],
    [22, 'few'],
    [111, 'many'],
    [112, 'many'],
    [121, 'one'],
    [0, 'many'],
    [-22, 'few'],
  ])('%i → %s', (n, form) => {
    expect(pluralForm(n, ['one', 'few', 'many'])).toBe(form)
  })
})

describe('header subtitle', () => {
  const now = Date.parse('2026-06-01T12:00:00Z')
  const direct = { id: 10, kind: 'direct', contact_id: 3, name: 'Анна' }
  const seenAgo = (ms) => ({
    id: 3,
    name: 'Анна',
    online: false,
    last_seen_at: new Date(now - ms).toISOString(),
  })

  test.each([
    ['12 minutes', 12 * minute, 'Был 12 минут назад'],
    ['21 minutes', 21 * minute, 'Был 21 минуту назад'],
    ['22 minutes', 22 * minute, 'Был 22 минуты назад'],
    ['61 minutes', 61 * minute, 'Был 1 час назад'],
    ['5 hours', 5 * 60 * minute, 'Был 5 часов назад'],
    ['2 days', 2 * day, 'Был 2 дня назад'],
    ['45 days', 45 * day, 'Был 1 месяц назад'],
    ['362 days', 362 * day, 'Был 1 год назад'],
    ['400 days', 400 * day, 'Был 1 год назад'],
    ['800 days', 800 * day, 'Был 2 года назад'],
    ['30 seconds', 30_000, 'Был недавно'],
    ['a time in the future', -5 * minute, 'Был недавно'],
  ])('last seen %s ago', (_, ago, text) => {
    const { vm } = createStoreWithClock(now)
    vm.contacts = [seenAgo(ago)]
    expect(vm.headerSubtitle(direct)).toBe(text)
  })

  test.each([
    ['online', { id: 3, online: true, last_seen_at: null }, 'В сети'],
    ['never seen', { id: 3, online: false, last_seen_at: null }, 'Недавно был'],
    ['a bot by handle', { id: 3, email: '@weather', online: false }, 'Бот @weather'],
    ['the system bot', { id: 3, system_bot: true }, 'Системный бот · @BotMaster'],
  ])('direct chat: %s', (_, contact, text) => {
    const { vm } = createStoreWithClock(now)
    vm.contacts = [contact]
    expect(vm.headerSubtitle(direct)).toBe(text)
  })

  test.each([
    [{ kind: 'channel', member_count: 22 }, '22 подписчика'],
    [{ kind: 'channel', member_count: 1 }, '1 подписчик'],
    [{ kind: 'group', member_count: 111 }, '111 участников'],
    [{ kind: 'group', member_count: 21 }, '21 участник'],
    [{ kind: 'group' }, '0 участников'],
    [{ kind: 'group', member_count: 'много' }, '0 участников'],
    [{ kind: 'wall' }, 'Подписчиков —'],
    [{ kind: 'wall', subscriber_count: 3 }, 'Подписчиков 3'],
    [{ kind: 'saved' }, 'Только вы видите эти сообщения'],
    [{ kind: 'feed' }, 'Ваши публикации и записи контактов'],
    [{ kind: 'direct', contact_id: 99 }, ''],
    [null, ''],
  ])('%o → %s', (record, text) => {
    const { vm } = createStoreWithClock(now)
    expect(vm.headerSubtitle(record)).toBe(text)
  })
})

// The page's 60 s clock, stopped at `now`.
const createStoreWithClock = (now) => createStore({ now: () => now })

describe('may post', () => {
  const cases = [
    ['nothing open', null, {}, true],
    ['own channel', { id: 1, kind: 'channel', owner_id: 7 }, {}, true],
    ["someone else's channel", { id: 1, kind: 'channel', owner_id: 8 }, {}, false],
    ['a group of someone else', { id: 1, kind: 'group', owner_id: 8 }, {}, true],
    ['a previewed group', { id: 1, kind: 'group', owner_id: 8, joined: false }, {}, false],
    ['a contact preview', { id: 1, kind: 'direct', contact_preview: true }, {}, false],
    ['the feed', { id: 'feed', kind: 'feed' }, {}, false],
    ['a tag view', { id: 'tag:x', kind: 'tag' }, {}, false],
    ['the requests section', { id: 1, kind: 'direct' }, { section: 'requests' }, false],
    [
      'a thread that allows comments, under a channel of someone else',
      { id: 5, kind: 'discussion', owner_id: 8 },
      { discussion: { can_comment: true } },
      true,
    ],
    [
      'a thread closed to comments',
      { id: 5, kind: 'discussion' },
      { discussion: { can_comment: false } },
      false,
    ],
    ['a thread without its info', { id: 5, kind: 'discussion' }, {}, false],
    [
      'a blocked bot',
      { id: 4, kind: 'direct' },
      { dialogBot: { chat: 4, enabled: true, blocked: true } },
      false,
    ],
    [
      'a disabled bot',
      { id: 4, kind: 'direct' },
      { dialogBot: { chat: 4, enabled: false } },
      false,
    ],
    [
      'a bot record of another chat',
      { id: 4, kind: 'direct' },
      { dialogBot: { chat: 9, blocked: true } },
      true,
    ],
  ]
  test.each(cases)('%s', (_, selected, members, expected) => {
    const { vm } = createStore()
    Object.assign(vm, { userId: 7, section: 'contacts', ...members, selected })
    expect(vm.canPost).toBe(expected)
  })

  test('may send needs an open chat, content and no running action', () => {
    const { vm } = createStore()
    expect(vm.canSend).toBe(false)
    vm.selected = { id: 1, kind: 'group' }
    expect(vm.canSend).toBe(false)
    vm.draft = '  привет '
    expect(vm.canSend).toBe(true)
    vm.busy = true
    expect(vm.canSend).toBe(false)
    vm.busy = false
    vm.draft = '   '
    vm.pendingFiles = [{ file: {}, forceImage: false, separateMessage: true }]
    expect(vm.canSend).toBe(true)
  })
})

describe('sections and lists', () => {
  test('the feed row follows the social switch and requests show once one exists', () => {
    const { vm } = createStore()
    const ids = () => vm.visibleSections.map((row) => row.id)
    expect(ids()).toEqual(['feed', 'contacts', 'group', 'channel'])
    vm.socialNetwork = false
    expect(ids()).toEqual(['contacts', 'group', 'channel'])
    vm.contactRequests = [{ id: 1, sender_id: 2 }]
    expect(ids()).toEqual(['requests', 'contacts', 'group', 'channel'])
    vm.section = 'group'
    expect(vm.sectionName).toBe('Группы')
    vm.section = 'elsewhere'
    expect(vm.sectionName).toBe('elsewhere')
  })

  test('the sidebar list filters by name, e-mail and public name', () => {
    const { vm } = createStore()
    vm.contacts = [
      { id: 1, name: 'Анна', email: 'anna@x.ru' },
      { id: 2, name: 'Борис', email: 'boris@x.ru' },
    ]
    vm.directoryConversations = [
      { id: 2, name: 'Борис', email: 'boris@x.ru' },
      { id: 3, name: '', email: 'vera@x.ru' },
      { id: 40, kind: 'group', name: 'Клуб', slug: 'club', joined: false },
      { id: 41, kind: 'group', name: 'Свои', slug: 'own', joined: true },
    ]
    vm.conversations = [
      { id: 30, kind: 'group', name: 'Работа', slug: 'work' },
      { id: 31, kind: 'channel', name: 'Новости' },
    ]
    vm.searchQuery = '  X.RU '
    expect(vm.filteredConversations.map((row) => [row.id, row.name, row.directoryUser])).toEqual([
      [1, 'Анна', undefined],
      [2, 'Борис', undefined],
      [3, 'vera@x.ru', true],
    ])
    vm.searchQuery = ''
    expect(vm.filteredConversations.map((row) => row.id)).toEqual([1, 2])
    vm.section = 'group'
    expect(vm.filteredConversations.map((row) => row.id)).toEqual([30, 40])
    vm.searchQuery = '@cl'
    expect(vm.filteredConversations.map((row) => row.id)).toEqual([40])
    vm.searchQuery = 'раб'
    expect(vm.filteredConversations.map((row) => row.id)).toEqual([30])
  })

  test('forward targets are people, newest conversation first', () => {
    const { vm } = createStore()
    vm.contacts = [
      { id: 1, name: 'old', last_message: { created_at: '2026-01-01T00:00:00Z' } },
      { id: 2, name: 'bot', email: '@bot', last_message: { created_at: '2026-05-01T00:00:00Z' } },
      { id: 3, name: 'new', kind: 'direct', last_message: { created_at: '2026-04-01T00:00:00Z' } },
      { id: 4, name: 'silent' },
      { id: 5, name: 'group-like', kind: 'group' },
    ]
    expect(vm.forwardContacts.map((c) => c.name)).toEqual(['new', 'old', 'silent'])
  })
})

describe('texts of a message', () => {
  const picture = { file_name: 'cat.webp', mime_type: 'image/webp', size_bytes: 10 }
  test.each([
    [{ body: 'строка\nдругая' }, 'строка другая', 'строка другая'],
    [
      { body: '## **Итоги**\nпароль ``1234``' },
      'Итоги пароль Скрытый текст',
      'Итоги пароль Скрытый текст',
    ],
    [{ body: 'x'.repeat(200) }, 'x'.repeat(120), 'x'.repeat(72)],
    [{ body: '', attachments: [picture] }, 'cat.webp', 'Картинка'],
    [
      { body: '', attachments: [{ file_name: 'voice-message-1.webm', mime_type: 'audio/webm' }] },
      'Аудио',
      'Аудио',
    ],
    [
      { body: '', attachments: [{ file_name: 'clip.mp4', mime_type: 'video/mp4' }] },
      'Видео',
      'Видео',
    ],
    [{ body: '', attachments: [{ mime_type: 'application/pdf' }] }, 'Файл', 'Файл'],
    [{ body: '   ' }, 'Сообщение', 'Нет сообщений'],
    [{ body: 42 }, 'Сообщение', 'Нет сообщений'],
  ])('%o', (message, reply, subtitle) => {
    const { vm } = createStore()
    expect(vm.replyPreview(message)).toBe(reply)
    expect(vm.itemSubtitle({ last_message: message })).toBe(subtitle)
  })

  test('a list item without a last message', () => {
    const { vm } = createStore()
    expect(vm.itemSubtitle({})).toBe('Нет сообщений')
    expect(vm.itemSubtitle({ last_message: 'junk' })).toBe('Нет сообщений')
  })

  test('quotes fall back to the shown message and then to the removed text', () => {
    const { vm } = createStore()
    vm.userId = 7
    vm.selected = { id: 1, kind: 'group', name: 'Работа' }
    vm.messages = [{ id: 5, sender_id: 7, sender_name: ' ', body: 'исходное' }]
    expect(vm.quotePreview({ reply_to_id: 5, quote_text: ' ' })).toBe('исходное')
    expect(vm.quoteAuthor({ reply_to_id: 5 })).toBe('Вы')
    vm.profileName = 'Я сам'
    expect(vm.quoteAuthor({ reply_to_id: 5 })).toBe('Я сам')
    expect(vm.quotePreview({ reply_to_id: 6, quote_text: '  ' })).toBe(
      'Исходное сообщение удалено или недоступно',
    )
    expect(vm.quotePreview({ reply_to_id: 6, quote_text: 'сохранено' })).toBe('сохранено')
    vm.selected = { id: 2, kind: 'channel', name: 'Новости' }
    expect(vm.replyAuthor({ sender_name: 'Анна' })).toBe('Новости')
  })

  test.each([
    ['   ', 'Z'],
    ['', 'Z'],
    ['anna', 'A'],
    [' ёжик', 'Ё'],
  ])('initials of %j', (name, letter) => {
    const { vm } = createStore()
    expect(vm.initials(name)).toBe(letter)
  })

  test('unread counts are numbers, never negative', () => {
    const { vm } = createStore()
    expect(
      [{ unread_count: 3 }, { unread_count: -2 }, {}, { unread_count: 'x' }].map(vm.unreadCount),
    ).toEqual([3, 0, 0, 0])
  })
})

describe('page-wide members', () => {
  test('the handheld flag follows its media query until the store is unmounted', () => {
    const query = Object.assign(new EventTarget(), { matches: true })
    const asked = []
    const { vm } = createStore({ matchMedia: (text) => (asked.push(text), query) })
    expect(asked).toEqual([
      '(max-width: 640px), (max-width: 960px) and (max-height: 500px) and (pointer: coarse)',
    ])
    expect(vm.mobile).toBe(true)
    query.matches = false
    query.dispatchEvent(new Event('change'))
    expect(vm.mobile).toBe(false)
    vm.unmount()
    query.matches = true
    query.dispatchEvent(new Event('change'))
    expect(vm.mobile).toBe(false)
  })

  test('link previews while typing are read from and written back to local storage', async () => {
    const { vm, storage } = createStore({ storage: memoryStorage({ 'zelta.autoLinks': 'off' }) })
    expect(vm.autoLinks).toBe(false)
    vm.autoLinks = true
    await nextTick()
    expect(storage.getItem('zelta.autoLinks')).toBe('on')
    expect(
      createStore({ storage: memoryStorage({ 'zelta.autoLinks': 'maybe' }) }).vm.autoLinks,
    ).toBe(true)
  })

  test('members start from the stored session keys', () => {
    const storage = memoryStorage({
      'zelta.user': '42',
      'zelta.email': 'a@b.c',
      'zelta.name': 'Аня',
    })
    const { vm } = createStore({ storage })
    expect(vm).toMatchObject({
      userId: 42,
      email: 'a@b.c',
      displayName: 'Аня',
      endpoint: 'ws://127.0.0.1:7474/ws',
      section: 'contacts',
      selections: { contacts: null, group: null, channel: null },
      settingsTab: 'profile',
    })
    expect(createStore({ storage: memoryStorage({ 'zelta.user': 'x' }) }).vm.userId).toBe(0)
  })
})

test('times and days of unreadable values are empty', () => {
  const { vm } = createStore()
  expect(vm.formatTime('not a time')).toBe('')
  expect(vm.formatDay(undefined)).toBe('')
  expect(vm.formatTime('2026-03-05T07:09:00')).toMatch(/^0?7:09|07:09/)
  expect(vm.formatDay('2026-03-05T07:09:00')).toMatch(/2026/)
})
