import { describe, expect, it } from 'vitest'
import { attachmentKind } from './attachments.js'
import { linkCardImage, linkCardUrl } from './linkCard.js'
import { menuEntries } from './menuItems.js'
import { receiptMark } from './receipt.js'
import { emojiRecord, glyphMap, QUICK_REACTIONS, REACTIONS } from './reactions.js'
import { authorName, timelineRows } from './rows.js'
import { menuPoint } from './useMessageMenu.js'
import { pinchedZoom } from './pinch.js'

const ME = 7
const OTHER = 8

function view(kind, members = {}) {
  return {
    selected: { id: 1, kind, name: 'Чат' },
    userId: ME,
    canPost: true,
    canPin: false,
    pinChat: { id: 1 },
    previewing: false,
    pins: [],
    conversations: [],
    discussion: null,
    profileName: '',
    formatDay: (at) => new Date(at).toDateString(),
    ...members,
  }
}

const texts = (vm, message) =>
  menuEntries(vm, message).map((entry) => entry.text ?? (entry.submenu ? 'PIN' : '—'))

describe('context menu entries by kind, author and status', () => {
  const sent = { id: 5, sender_id: ME }
  const theirs = { id: 6, sender_id: OTHER }
  it.each([
    [
      'group',
      sent,
      [
        'Редактировать',
        'Закрепить для себя',
        'Ответить',
        'Переслать',
        'Скопировать текст',
        '—',
        'Удалить',
      ],
    ],
    [
      'group',
      theirs,
      ['Закрепить для себя', 'Ответить', 'Переслать', 'Скопировать текст', '—', 'Удалить'],
    ],
    [
      'group',
      { ...sent, status: 'sending', id: 'pending-1' },
      ['Редактировать', 'Ответить', 'Переслать', 'Скопировать текст', '—', 'Удалить'],
    ],
    [
      'group',
      { ...sent, status: 'failed' },
      ['Редактировать', 'Ответить', 'Переслать', 'Скопировать текст', '—', 'Удалить'],
    ],
    [
      'group',
      { ...sent, pending: true },
      ['Редактировать', 'Ответить', 'Переслать', 'Скопировать текст', '—', 'Удалить'],
    ],
    [
      'group',
      { ...sent, system_error: true },
      ['Редактировать', 'Ответить', 'Переслать', 'Скопировать текст', '—', 'Удалить'],
    ],
    [
      'group',
      { ...sent, forward_name: 'Анна' },
      ['Закрепить для себя', 'Ответить', 'Переслать', 'Скопировать текст', '—', 'Удалить'],
    ],
    [
      'group',
      { ...sent, is_poll: true },
      ['Закрепить для себя', 'Ответить', 'Переслать', 'Скопировать текст', '—', 'Удалить'],
    ],
    ['wall', sent, ['Редактировать', 'Закрепить для себя', 'Скопировать текст', '—', 'Удалить']],
    ['feed', sent, ['Редактировать', 'Закрепить для себя', 'Ответить', 'Скопировать текст']],
    ['tag', theirs, ['Закрепить для себя', 'Ответить', 'Переслать', 'Скопировать текст']],
    ['discussion', theirs, ['Закрепить для себя', 'Ответить', 'Скопировать текст', '—', 'Удалить']],
  ])('%s, %o', (kind, message, expected) => {
    expect(texts(view(kind), message)).toEqual(expected)
  })

  it.each([
    ['may pin for all', { canPin: true }, ['PIN']],
    [
      'personal pin',
      { pins: [{ id: 6, personal: true }] },
      ['Закрепить для себя', 'Снять личное закрепление'],
    ],
    [
      'shared pin, owner',
      { canPin: true, pins: [{ id: 6, shared: true }] },
      ['PIN', 'Открепить для всех'],
    ],
    [
      'shared pin, member',
      { pins: [{ id: 6, shared: true }] },
      ['Закрепить для себя', 'Скрыть у меня'],
    ],
    ['no pin chat', { pinChat: null }, []],
    ['previewing', { previewing: true, canPost: false }, []],
  ])('pin group: %s', (_, members, pinTexts) => {
    const all = texts(view('group', members), { id: 6, sender_id: OTHER })
    const pinPart = all.filter((text) => /креп|Скрыть|PIN/i.test(text))
    expect(pinPart).toEqual(pinTexts)
  })

  it('offers moderation of other commenters to the owner of a thread', () => {
    const vm = view('discussion', { discussion: { is_owner: true } })
    const entries = menuEntries(vm, { id: 6, sender_id: OTHER })
    expect(entries.filter((entry) => entry.ban !== undefined).map((entry) => entry.ban)).toEqual([
      1, 7, 0,
    ])
    expect(entries.find((entry) => entry.removeComment)).toMatchObject({
      text: 'Удалить комментарий',
      danger: true,
    })
    expect(menuEntries(vm, { id: 5, sender_id: ME }).some((entry) => entry.ban !== undefined)).toBe(
      false,
    )
  })

  it('offers no reply when posting is not allowed', () => {
    expect(texts(view('channel', { canPost: false }), { id: 6, sender_id: OTHER })).not.toContain(
      'Ответить',
    )
  })
})

describe('receipt mark', () => {
  it.each([
    ['group', { status: 'sending' }, 'sending', { read: false, failed: false }, undefined],
    ['group', { status: 'failed' }, 'failed', { read: false, failed: true }, undefined],
    ['group', {}, 'single', { read: false }, 'Отправлено'],
    ['group', { delivered: true }, 'double', { read: false }, 'Доставлено'],
    ['group', { delivered: true, read: true }, 'double', { read: true }, 'Прочитано'],
    ['saved', {}, 'double', { read: true, title: 'Сохранено' }, 'Сохранено'],
    ['wall', {}, 'double', { read: true, title: 'Опубликовано' }, 'Опубликовано'],
    ['wall', { pending: true }, 'single', { read: false, title: '' }, 'Отправлено'],
    ['saved', { status: 'sending' }, 'sending', { read: false, title: '' }, undefined],
  ])('%s %o', (kind, message, content, flags, label) => {
    const mark = receiptMark(view(kind), message)
    expect(mark).toMatchObject({ content, ...flags })
    expect(mark.label).toBe(label)
  })
})

describe('attachment kinds', () => {
  it.each([
    ['image/webp', 'a.webp', 'picture'],
    ['image/png', 'a.png', 'file'],
    ['video/mp4', 'clip.mp4', 'video'],
    ['video/webm', 'voice-message-1.webm', 'audio'],
    ['application/octet-stream', 'voice-message-1.webm', 'file'],
    ['audio/ogg', 'song.ogg', 'audio'],
    ['application/pdf', 'doc.pdf', 'file'],
    [undefined, undefined, 'file'],
    [42, null, 'file'],
  ])('%s %s → %s', (mime_type, file_name, kind) => {
    expect(attachmentKind({ mime_type, file_name })).toBe(kind)
  })
})

describe('link cards', () => {
  it.each([
    ['https://example.org/a?b=1', 'https://example.org/a?b=1'],
    ['http://example.org', 'http://example.org/'],
    ['ftp://example.org/file', null],
    ['javascript:alert(1)', null],
    ['https://user@example.org/', null],
    ['https://user:secret@example.org/', null],
    ['/relative/path', null],
    ['not a url', null],
    [undefined, null],
  ])('%s', (url, href) => {
    expect(linkCardUrl({ url })?.href ?? null).toBe(href)
  })

  it.each([
    ['data:image/jpeg;base64,AAAA', true],
    ['data:image/png;base64,AAAA', false],
    ['https://example.org/a.jpg', false],
    [null, false],
  ])('picture %s drawn: %s', (image, drawn) => {
    expect(Boolean(linkCardImage({ image }))).toBe(drawn)
  })
})

describe('rows', () => {
  const at = (text) => new Date(text).toISOString()
  it('splits days at local midnight and groups runs within a day', () => {
    const vm = view('group', {
      messages: [
        { id: 1, sender_id: OTHER, created_at: at('2026-03-01T23:59:30') },
        { id: 2, sender_id: OTHER, created_at: at('2026-03-02T00:00:30') },
        { id: 3, sender_id: OTHER, created_at: at('2026-03-02T03:00:00') },
        { id: 4, sender_id: OTHER, created_at: at('2026-03-02T05:00:00') },
        { id: 5, sender_id: ME, created_at: at('2026-03-02T05:01:00') },
      ],
    })
    const rows = timelineRows(vm)
    expect(rows.map((row) => Boolean(row.day))).toEqual([true, true, false, false, false])
    expect(rows.map((row) => row.grouped)).toEqual([false, false, true, true, false])
    expect(rows.map((row) => row.endOfRun)).toEqual([true, false, false, true, true])
    expect(rows.map((row) => row.own)).toEqual([false, false, false, false, true])
  })

  it('has no own rows in a channel', () => {
    const vm = view('channel', {
      messages: [{ id: 1, sender_id: ME, created_at: at('2026-03-01T10:00') }],
    })
    expect(timelineRows(vm)[0].own).toBe(false)
  })

  it.each([
    ['channel name in a channel', 'channel', { sender_id: OTHER, sender_name: 'Анна' }, {}, 'Чат'],
    ['sender name', 'group', { sender_id: OTHER, sender_name: 'Анна' }, {}, 'Анна'],
    ['own profile name', 'group', { sender_id: ME, sender_name: '' }, { profileName: 'Я' }, 'Я'],
    ['member number', 'group', { sender_id: OTHER }, {}, 'Участник 8'],
  ])('author: %s', (_, kind, message, members, name) => {
    expect(authorName(view(kind, members), message)).toBe(name)
  })
})

describe('menu point and reactions', () => {
  it('keeps the menu inside the window', () => {
    expect(menuPoint(790, 100, { innerWidth: 800, innerHeight: 600 })).toEqual({ x: 610, y: 100 })
    expect(menuPoint(10, 590, { innerWidth: 800, innerHeight: 600 })).toEqual({ x: 10, y: 350 })
  })

  it('has seven quick reactions out of thirty, and a fallback record', () => {
    expect(QUICK_REACTIONS).toEqual(['🤣', '😍', '👍', '😱', '💩', '🤡', '🤬'])
    expect(REACTIONS).toHaveLength(30)
    expect(REACTIONS[15]).toBe('\u2665\uFE0F')
    const map = glyphMap({ emojis: [{ glyph: '👍', name: 'thumbs up', image: 'x' }] })
    expect(emojiRecord(map, '👍').name).toBe('thumbs up')
    expect(emojiRecord(map, '🗿')).toEqual({ glyph: '🗿', name: '🗿', image: '' })
  })
})

describe('pinch zoom', () => {
  it.each([
    [1, 100, 300, 3],
    [1, 100, 900, 7],
    [2, 300, 100, 1],
    [2, 100, 150, 3],
  ])('scale %d, %d px apart to %d px: zoom %d', (scale, from, to, zoom) => {
    expect(pinchedZoom(scale, from, to)).toBeCloseTo(zoom)
  })
})
