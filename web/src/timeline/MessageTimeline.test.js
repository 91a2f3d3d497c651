// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { viewStore } from '../screens/testStore.js'
import MessageTimeline from './MessageTimeline.vue'

const ME = 7
const OTHER = 8
let wrapper

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.useRealTimers()
})

const at = (text) => new Date(text).toISOString()

function timeline(messages, { kind = 'group', ...members } = {}) {
  const vm = viewStore({
    spy: ['handleMessageAction', 'toggleMessageReaction', 'navigateReply', 'openMember'],
    userId: ME,
    selected: { id: 1, kind, name: 'Команда' },
    messages,
    loadMedia: () => new Promise(() => {}),
    ...members,
  })
  wrapper = mount(MessageTimeline, {
    props: { vm },
    global: { plugins: [ElementPlus] },
    attachTo: document.body,
  })
  return vm
}
const tick = () => wrapper.vm.$nextTick()
const rows = () => wrapper.findAll('article.message-row')
const menu = () => document.body.querySelector('.message-context-menu')
const menuTexts = () =>
  [...menu().querySelectorAll('button')].map((button) => button.textContent.trim())

const run = [
  {
    id: 11,
    sender_id: OTHER,
    sender_name: 'Анна',
    body: 'один',
    created_at: at('2026-03-01T23:59'),
  },
  {
    id: 12,
    sender_id: OTHER,
    sender_name: 'Анна',
    body: 'два',
    created_at: at('2026-03-02T00:01'),
  },
  {
    id: 13,
    sender_id: OTHER,
    sender_name: 'Анна',
    body: 'три',
    created_at: at('2026-03-02T04:00'),
  },
  { id: 14, sender_id: ME, body: 'моё', created_at: at('2026-03-02T05:00'), delivered: true },
]

describe('rows', () => {
  it('marks rows for the store in the order of messages, each holding its message', async () => {
    const vm = timeline(run)
    await tick()
    expect(rows().map((row) => row.attributes('id'))).toEqual([
      'message-11',
      'message-12',
      'message-13',
      'message-14',
    ])
    expect(vm.timeline).toBe(wrapper.get('.timeline').element)
    const held = rows().map((row) => row.element.__vueParentComponent.props.message.id)
    expect(held).toEqual([11, 12, 13, 14])
  })

  it('separates days, groups runs and shows the avatar at the end of a run', async () => {
    timeline(run)
    await tick()
    expect(wrapper.findAll('.date-separator')).toHaveLength(2)
    expect(rows().map((row) => row.classes('grouped'))).toEqual([false, false, true, false])
    expect(rows().map((row) => row.find('.avatar-slot .ui-avatar').exists())).toEqual([
      true,
      false,
      true,
      false,
    ])
    expect(rows()[3].classes()).toContain('own')
    expect(rows()[3].find('.avatar-slot').exists()).toBe(false)
    expect(rows()[0].get('.message-sender').text()).toBe('Анна')
    expect(rows()[3].get('.message-status svg').attributes('aria-label')).toBe('Доставлено')
  })

  it('shows a channel post of the user with an avatar, the channel name and the receipt', async () => {
    timeline([{ id: 1, sender_id: ME, body: 'пост', created_at: at('2026-03-01T10:00') }], {
      kind: 'channel',
    })
    await tick()
    const row = rows()[0]
    expect(row.classes()).not.toContain('own')
    expect(row.find('.avatar-slot').exists()).toBe(true)
    expect(row.get('.message-sender').text()).toBe('Команда')
    expect(row.find('.message-status').exists()).toBe(true)
  })

  it('draws reaction chips with counts from two and toggles them', async () => {
    const message = {
      ...run[0],
      reactions: [
        { emoji: '👍', count: 1, mine: true },
        { emoji: '🗿', count: 2, mine: false },
        { emoji: 42, count: 3 },
      ],
    }
    const vm = timeline([message])
    await tick()
    const chips = wrapper.findAll('.message-reactions button')
    expect(chips.map((chip) => chip.attributes('aria-label'))).toEqual(['👍, 1', '🗿, 2'])
    expect(chips[0].classes()).toContain('mine')
    expect(chips[0].find('.reaction-count').exists()).toBe(false)
    expect(chips[1].get('.reaction-count').text()).toBe('2')
    await chips[1].trigger('click')
    expect(vm.toggleMessageReaction).toHaveBeenCalledWith(message, '🗿')
  })

  it('draws messages with broken fields without breaking the others', async () => {
    timeline([
      { id: 1, sender_id: OTHER, created_at: 'never', attachments: 'x', reactions: {} },
      { id: 2, sender_id: OTHER, attachments: [null, { id: 3, mime_type: 'x/unknown' }] },
      { id: 4, sender_id: OTHER, body: 'цел', link_preview: 'https://x.test' },
    ])
    await tick()
    expect(rows()).toHaveLength(3)
    expect(rows()[1].findAll('.message-file-card')).toHaveLength(1)
    expect(rows()[2].text()).toContain('цел')
  })

  it.each([
    ['tag', 'По этому тегу пока нет доступных публикаций', false],
    ['feed', 'Здесь появятся публикации со стен ваших контактов и с вашей стены', false],
    ['group', 'Начните общение', true],
  ])('empty %s view', async (kind, heading, invitation) => {
    timeline([], { kind })
    await tick()
    expect(wrapper.get('.empty-state .info-card strong').text()).toBe(heading)
    expect(
      wrapper.get('.empty-state').text().includes('Отправьте первое сообщение в «Команда»'),
    ).toBe(invitation)
  })
})

describe('context menu', () => {
  beforeEach(() => window.happyDOM?.setInnerWidth?.(800))

  async function rightClick(row, clientX = 100, clientY = 100) {
    row.element.dispatchEvent(
      new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX, clientY }),
    )
    await tick()
  }

  it('opens by right click inside the window and runs the chosen command', async () => {
    const vm = timeline(run)
    await tick()
    await rightClick(rows()[1], window.innerWidth - 10, 100)
    expect(menu().style.left).toBe(`${window.innerWidth - 190}px`)
    expect(menuTexts()).toEqual([
      'Закрепить для себя',
      'Ответить',
      'Переслать',
      'Скопировать текст',
      'Удалить',
    ])
    const reply = [...menu().querySelectorAll('button')].find(
      (b) => b.textContent.trim() === 'Ответить',
    )
    reply.click()
    await tick()
    expect(vm.handleMessageAction).toHaveBeenCalledWith('reply', run[1])
    expect(menu()).toBe(null)
  })

  it('offers edit for the own message and reactions in the panel', async () => {
    const vm = timeline(run)
    await tick()
    await rightClick(rows()[3])
    expect(menuTexts()[0]).toBe('Редактировать')
    const quick = document.body.querySelectorAll('.message-quick-reactions button')
    expect(quick).toHaveLength(8)
    quick[2].click()
    await tick()
    expect(vm.toggleMessageReaction).toHaveBeenCalledWith(run[3], '👍')
    expect(menu()).toBe(null)
  })

  it('expands the full grid, and closes on Escape or an outside click', async () => {
    timeline(run)
    await tick()
    await rightClick(rows()[0])
    document.body.querySelector('.reaction-expand-button').click()
    await tick()
    const cells = document.body.querySelectorAll('.message-expanded-reactions [role="gridcell"]')
    expect(cells).toHaveLength(30)
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await tick()
    expect(menu()).toBe(null)
    await rightClick(rows()[0])
    expect(menu()).not.toBe(null)
    document.body.click()
    await tick()
    expect(menu()).toBe(null)
  })

  function touch(row, type, x, y) {
    const event = new Event(type, { bubbles: true, cancelable: true })
    event.touches = type === 'touchend' ? [] : [{ clientX: x, clientY: y }]
    row.element.dispatchEvent(event)
  }

  it('opens after a 550 ms press and swallows the context menu that follows', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] })
    timeline(run)
    await tick()
    touch(rows()[0], 'touchstart', 50, 60)
    vi.advanceTimersByTime(549)
    await tick()
    expect(menu()).toBe(null)
    vi.advanceTimersByTime(1)
    await tick()
    expect(menu().style.left).toBe('50px')
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await tick()
    await rightClick(rows()[1])
    expect(menu()).toBe(null)
    vi.advanceTimersByTime(800)
    await rightClick(rows()[1])
    expect(menu()).not.toBe(null)
  })

  it.each([
    ['moved 13 px', (row) => touch(row, 'touchmove', 63, 60), false],
    ['moved 12 px', (row) => touch(row, 'touchmove', 50, 72), true],
    ['lifted', (row) => touch(row, 'touchend'), false],
  ])('a press %s', async (_, between, opens) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] })
    timeline(run)
    await tick()
    touch(rows()[0], 'touchstart', 50, 60)
    between(rows()[0])
    vi.advanceTimersByTime(600)
    await tick()
    expect(menu() !== null).toBe(opens)
  })
})
