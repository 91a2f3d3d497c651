import { describe, expect, it } from 'vitest'
import { viewStore } from '../testStore.js'
import {
  badgeText,
  chatIsOpen,
  currentTab,
  entryLayers,
  entryOf,
  layerStep,
  mobileTabs,
  openLayers,
  sectionIcon,
} from './navigation.js'
import { FeedIcon } from '../icons/index.js'

describe('badges', () => {
  it.each([
    [1, '1'],
    [99, '99'],
    [100, '99+'],
    [150, '99+'],
  ])('%i reads %s', (count, text) => expect(badgeText(count)).toBe(text))
})

describe('handheld tab bar', () => {
  const vm = viewStore({
    contactRequests: [{ id: 1, sender_id: 9, name: 'Г' }],
    contacts: [
      { id: 1, name: 'А', unread_count: 3 },
      { id: 2, name: 'Б', unread_count: '7' },
      { id: 3, name: 'В', unread_count: -2 },
    ],
    conversations: [
      { id: 10, kind: 'group', unread_count: 120 },
      { id: 11, kind: 'group', unread_count: 1 },
      { id: 12, kind: 'channel', unread_count: 0 },
    ],
  })

  it('lists the visible sections without requests, then "Ещё", with their badges', () => {
    expect(mobileTabs(vm).map(({ id, name, badge }) => [id, name, badge])).toEqual([
      ['feed', 'Лента', 0],
      ['contacts', 'Контакты', 11],
      ['group', 'Группы', 121],
      ['channel', 'Каналы', 0],
      ['more', 'Ещё', 0],
    ])
  })

  it('leaves the feed out while the social network is off', () => {
    vm.socialNetwork = false
    expect(mobileTabs(vm).map((tab) => tab.id)).toEqual(['contacts', 'group', 'channel', 'more'])
    vm.socialNetwork = true
  })

  it.each([
    [true, 'group', 'more'],
    [false, 'requests', 'contacts'],
    [false, 'feed', 'feed'],
  ])('with more %s in section %s the current tab is %s', (more, section, tab) => {
    expect(currentTab(more, section)).toBe(tab)
  })

  it('finds section icons by component or by name', () => {
    expect(sectionIcon({ icon: 'FeedIcon' })).toBe(FeedIcon)
    expect(sectionIcon({ icon: FeedIcon })).toBe(FeedIcon)
  })
})

describe('open layers', () => {
  const flags = {
    settingsOpen: false,
    profilePickerOpen: false,
    detailsOpen: false,
    pinsOpen: false,
  }
  it.each([
    ['desktop', { mobile: false, chatOpen: true }, {}, []],
    ['admin view', { mobile: true, adminView: true, chatOpen: true }, {}, []],
    ['a chat', { mobile: true, chatOpen: true }, {}, ['conversation']],
    [
      'pins over a chat',
      { mobile: true, chatOpen: true },
      { pinsOpen: true },
      ['pinsOpen', 'conversation'],
    ],
    [
      'details over pins over a chat',
      { mobile: true, chatOpen: true },
      { pinsOpen: true, detailsOpen: true },
      ['detailsOpen', 'pinsOpen', 'conversation'],
    ],
    ['the requests list', { mobile: true }, { section: 'requests' }, ['requests']],
    [
      'the requests list under "Ещё"',
      { mobile: true, moreOpen: true },
      { section: 'requests' },
      [],
    ],
    [
      'settings over a request',
      { mobile: true, chatOpen: true },
      { section: 'requests', settingsOpen: true },
      ['settingsOpen', 'conversation', 'requests'],
    ],
  ])('%s', (_name, view, store, open) => {
    const vm = { ...flags, section: 'contacts', ...store }
    expect(openLayers({ adminView: false, moreOpen: false, ...view, vm })).toEqual(open)
  })

  it.each([
    [{ selected: { kind: 'direct' } }, true],
    [{ selected: { kind: 'feed' } }, false],
    [{ selectedRequest: { id: 1 } }, true],
    [{}, false],
  ])('%o is an open chat: %s', (vm, open) => expect(chatIsOpen(vm)).toBe(open))
})

describe('history steps of layer changes', () => {
  const C = 'conversation'
  const on = (layer, below = []) => ({ layer, below })
  it.each([
    ['first chat opened', [], [C], on(undefined), 'push'],
    ['chat closed in its own way', [C], [], on(C), 'back'],
    ['chat closed by the back gesture', [C], [], on(undefined), 'none'],
    ['another chat inside a chat', [C], [C], on(C), 'none'],
    ['pins over a chat', [C], ['pinsOpen', C], on(C), 'push'],
    ['pins closed with their own control', ['pinsOpen', C], [C], on('pinsOpen', [C]), 'back'],
    ['pins closed by the back gesture', ['pinsOpen', C], [C], on(C), 'none'],
    [
      'details taking the place of pins',
      ['pinsOpen', C],
      ['detailsOpen', C],
      on('pinsOpen', [C]),
      'replace',
    ],
    [
      'details over pins that stay open',
      ['pinsOpen', C],
      ['detailsOpen', 'pinsOpen', C],
      on('pinsOpen', [C]),
      'push',
    ],
    [
      'details closed back onto pins',
      ['detailsOpen', 'pinsOpen', C],
      ['pinsOpen', C],
      on('detailsOpen', [C, 'pinsOpen']),
      'back',
    ],
    ['settings closed on the contact list', ['settingsOpen'], [], on('settingsOpen'), 'back'],
    ['requests list opened', [], ['requests'], on(undefined), 'push'],
    [
      'request opened from the requests list',
      ['requests'],
      [C, 'requests'],
      on('requests'),
      'push',
    ],
    [
      'request decided, back on the list',
      [C, 'requests'],
      ['requests'],
      on(C, ['requests']),
      'back',
    ],
    ['an accepted request opens its chat', ['requests'], [C], on('requests'), 'replace'],
    ['turning handheld with a chat open', [], [C], on(undefined), 'push'],
    ['turning desktop with a chat open', [C], [], on(C), 'back'],
    // Turning handheld pushes the top layer only: the one beneath has no entry to go back to.
    [
      'details closed after turning handheld',
      ['detailsOpen', C],
      [C],
      on('detailsOpen'),
      'replace',
    ],
    ['request closed after turning handheld', [C, 'requests'], ['requests'], on(C), 'replace'],
  ])('%s', (_name, before, after, entry, step) => {
    expect(layerStep(before, after, entry)).toBe(step)
  })

  it('reads the layers of an entry and the ones pushed beneath it', () => {
    expect(entryOf({ quilLayer: 'pinsOpen', below: [C] })).toEqual(on('pinsOpen', [C]))
    expect(entryOf({ returnTo: '/' })).toEqual(on(undefined))
    expect(entryLayers(on('detailsOpen', ['requests', C]))).toEqual(['detailsOpen', C, 'requests'])
    expect(entryLayers(on(undefined))).toEqual([])
  })
})
