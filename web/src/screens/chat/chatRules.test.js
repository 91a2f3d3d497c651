import { describe, expect, it } from 'vitest'
import { viewStore } from '../testStore.js'
import {
  headerLine,
  pinBarTitle,
  readOnlyFooter,
  singlePinRemoval,
  visibleCommands,
} from './chatRules.js'
import { rowLine } from '../sidebar/sidebarRows.js'

describe('pin bar', () => {
  it.each([
    [0, 3, 'Закреплённое сообщение 1 из 3'],
    [2, 3, 'Закреплённое сообщение 3 из 3'],
    [0, 1, 'Закреплённое сообщение'],
  ])('pin %i of %i is titled %s', (index, count, title) => {
    expect(pinBarTitle(index, count)).toBe(title)
  })

  it.each([
    [{ personal: true }, true, 'Снять личное закрепление', 'unpinPersonal'],
    [{ personal: true }, false, 'Снять личное закрепление', 'unpinPersonal'],
    [{ shared: true }, true, 'Открепить для всех', 'unpinShared'],
    [{ shared: true }, false, 'Скрыть у меня', 'hidePin'],
  ])('a single pin %o with canPin %s offers %s', (pin, canPin, title, action) => {
    expect(singlePinRemoval(pin, canPin)).toEqual({ title, action })
  })
})

describe('bot command menu', () => {
  const chatCommands = [
    { command: '/weather', description: 'Погода' },
    { command: '/week', description: 'Неделя' },
    { command: '/city', description: 'Город' },
  ]
  it.each([
    [false, '', []],
    [false, 'привет', []],
    [false, '/', ['/weather', '/week', '/city']],
    [false, '/we', ['/weather', '/week']],
    [false, '/wea', ['/weather']],
    [true, 'привет', ['/weather', '/week', '/city']],
    [true, '/ci', ['/weather', '/week', '/city']],
  ])('open %s with draft %j lists %j', (commandsOpen, draft, listed) => {
    expect(visibleCommands({ chatCommands, commandsOpen, draft }).map((c) => c.command)).toEqual(
      listed,
    )
  })
})

describe('chat header and read-only footer', () => {
  const me = 7
  const vm = viewStore({ userId: me })
  const open = (selected, extra = {}) =>
    Object.assign(vm, { selected, dialogBot: null, section: 'group', ...extra })

  it.each([
    ['a discussion without information', { id: 1, kind: 'discussion' }, {}, '0 комментариев'],
    [
      'a discussion',
      { id: 1, kind: 'discussion' },
      { discussion: { comment_count: 5 } },
      '5 комментариев',
    ],
    ['a tag view', { id: 'tag:x', kind: 'tag', name: '#x' }, {}, 'Публикации по тегу'],
    ['a group', { id: 2, kind: 'group', member_count: 22 }, {}, '22 участника'],
  ])('%s reads %s', (_name, selected, extra, line) => {
    open(selected, { discussion: null, ...extra })
    expect(headerLine(selected, vm)).toBe(line)
  })

  it.each([
    [
      'a channel of someone else',
      { id: 3, kind: 'channel', owner_id: 1, joined: true },
      {},
      { text: 'Публиковать сообщения может только создатель канала' },
    ],
    ['an own channel', { id: 3, kind: 'channel', owner_id: me, joined: true }, {}, null],
    [
      'a group not joined',
      { id: 4, kind: 'group', joined: false },
      {},
      { button: 'Вступить в группу', action: 'joinChannelGroup' },
    ],
    [
      'a channel not joined',
      { id: 5, kind: 'channel', joined: false, owner_id: 1 },
      {},
      { button: 'Подписаться на канал', action: 'joinChannelGroup' },
    ],
    [
      'a contact preview',
      { id: 6, kind: 'direct', contact_preview: true },
      { section: 'contacts' },
      { button: 'Добавить в контакты', action: 'addPreviewContact' },
    ],
    [
      'the feed',
      { id: 'feed', kind: 'feed' },
      { section: 'feed' },
      { link: 'Опубликовать на своей стене' },
    ],
    ['a tag view', { id: 'tag:a', kind: 'tag' }, { section: 'feed' }, null],
    [
      'a closed discussion',
      { id: 8, kind: 'discussion' },
      { discussion: { can_comment: false } },
      { text: 'Комментирование ограничено' },
    ],
    [
      'a blocked bot chat',
      { id: 9, kind: 'direct', managed_bot: true },
      { section: 'contacts', dialogBot: { chat: 9, enabled: true, blocked: true } },
      null,
    ],
    [
      'any chat while the pins page is open',
      { id: 3, kind: 'channel', owner_id: 1, joined: true },
      { pinsOpen: true },
      null,
    ],
  ])('%s', (_name, selected, extra, footer) => {
    open(selected, { pinsOpen: false, discussion: null, ...extra })
    expect(readOnlyFooter(vm)).toEqual(footer)
  })
})

describe('sidebar row line', () => {
  const vm = viewStore()
  const line = (item, section, searchQuery = '') => {
    Object.assign(vm, { section, searchQuery })
    return rowLine(item, vm)
  }
  it.each([
    [
      'a bot contact',
      { id: 1, name: 'B', email: '@helper', managed_bot: true },
      'contacts',
      '',
      { text: 'Бот @helper' },
    ],
    [
      'a contact while searching',
      { id: 2, name: 'Анна', email: 'a@x' },
      'contacts',
      'ан',
      { text: 'a@x' },
    ],
    [
      'a contact',
      { id: 2, name: 'Анна', last_message: { body: 'Привет' } },
      'contacts',
      '',
      { preview: 'Привет' },
    ],
    [
      'a group found by name',
      { id: 3, name: 'G', slug: 'gg', joined: false },
      'group',
      'g',
      { text: '@gg · Вступить' },
    ],
    [
      'a joined group found',
      { id: 3, name: 'G', slug: 'gg', joined: true },
      'group',
      'g',
      { text: '@gg' },
    ],
    [
      'a group not joined',
      { id: 3, name: 'G', joined: false },
      'group',
      '',
      { preview: 'Нажмите, чтобы вступить и открыть' },
    ],
    ['a request', { id: 4, name: 'R', body: 'hi' }, 'requests', '', { text: '' }],
  ])('%s', (_name, item, section, query, expected) => {
    expect(line(item, section, query)).toEqual(expected)
  })
})
