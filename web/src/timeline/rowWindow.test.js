// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { viewStore } from '../screens/testStore.js'
import MessageTimeline from './MessageTimeline.vue'
import { estimateHeight } from './rowWindow.js'

const ME = 7
const OTHER = 8

// IntersectionObservers whose answers the test gives: `report(row, near)`
// answers for the mounting zone (the narrower margin) when near, for the
// unmounting zone when not.
const observers = []
class FakeObserver {
  constructor(callback, options) {
    Object.assign(this, {
      callback,
      margin: Number.parseFloat(options.rootMargin),
      rows: new Set(),
    })
    observers.push(this)
  }
  observe(row) {
    this.rows.add(row)
  }
  unobserve(row) {
    this.rows.delete(row)
  }
  disconnect() {
    this.rows.clear()
  }
}
function report(row, near, height = 0) {
  const watching = observers.filter((observer) => observer.rows.has(row))
  const margins = watching.map((observer) => observer.margin)
  const margin = near ? Math.min(...margins) : Math.max(...margins)
  for (const observer of watching) {
    if (observer.margin !== margin) continue
    observer.callback([{ target: row, isIntersecting: near, boundingClientRect: { height } }])
  }
}

let wrapper
beforeEach(() => {
  observers.length = 0
  vi.stubGlobal('IntersectionObserver', FakeObserver)
  // A laid-out page: the timeline is 500 px high.
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(500)
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

const messages = (count) =>
  Array.from({ length: count }, (_, i) => ({
    id: 100 + i,
    sender_id: i % 2 ? ME : OTHER,
    sender_name: 'Анна',
    body: `Сообщение ${i}`,
    created_at: new Date(Date.UTC(2026, 2, 1, 10, i)).toISOString(),
  }))

// Opens like the store does: the timeline first, then the page while loading.
async function opened(list, selected = {}) {
  const vm = viewStore({
    userId: ME,
    selected: { id: 1, kind: 'group', name: 'Команда', ...selected },
    messages: [],
    historyLoading: true,
    loadMedia: () => new Promise(() => {}),
  })
  wrapper = mount(MessageTimeline, {
    props: { vm },
    global: { plugins: [ElementPlus] },
    attachTo: document.body,
  })
  await wrapper.vm.$nextTick()
  vm.messages = list
  await wrapper.vm.$nextTick()
  vm.historyLoading = false
  await wrapper.vm.$nextTick()
  return vm
}

const rows = () => [...document.querySelectorAll('article.message-row')]
const isShell = (row) => row.classList.contains('message-row-shell')

describe('shells and content', () => {
  it('draws the rows around the bottom and leaves the rest as shells of their guessed height', async () => {
    const list = messages(60)
    const vm = await opened(list)
    const all = rows()
    expect(all.map((row) => row.id)).toEqual(list.map((message) => `message-${message.id}`))
    expect(all.map((row) => row.__vueParentComponent.props.message)).toEqual(vm.messages)
    expect(isShell(all.at(-1))).toBe(false)
    expect(isShell(all[0])).toBe(true)
    expect(all[0].querySelector('.message-bubble')).toBe(null)
    expect(all[0].style.height).toBe(`${estimateHeight(list[0])}px`)
    // Shells keep the classes that set the gaps between rows.
    expect(all[1].classList.contains('own')).toBe(true)
    expect(all[1].classList.contains('grouped')).toBe(false)
  })

  it('opens with the rows around the last-read row drawn', async () => {
    const list = messages(60)
    await opened(list, { read_message_id: list[20].id })
    const drawn = rows().filter((row) => !isShell(row))
    expect(drawn.map((row) => row.id)).toContain(`message-${list[20].id}`)
    expect(isShell(rows()[0])).toBe(true)
    expect(isShell(rows().at(-1))).toBe(true)
  })

  it('unmounts a row gone far with the height it had, and mounts it again when near', async () => {
    const list = messages(60)
    await opened(list)
    const row = rows().at(-1)
    expect(row.querySelector('.message-bubble')).not.toBe(null)
    report(row, false, 123.5)
    await wrapper.vm.$nextTick()
    expect(isShell(row)).toBe(true)
    expect(row.style.height).toBe('123.5px')
    expect(row.querySelector('.message-bubble')).toBe(null)
    expect(rows().at(-1)).toBe(row)
    expect(row.id).toBe(`message-${list.at(-1).id}`)

    report(row, true)
    await wrapper.vm.$nextTick()
    expect(isShell(row)).toBe(false)
    expect(row.style.height).toBe('')
    expect(row.querySelector('.message-bubble .message-text').textContent).toBe('Сообщение 59')

    // Far again: the height it has now, not the one remembered before.
    report(row, false, 140)
    await wrapper.vm.$nextTick()
    expect(row.style.height).toBe('140px')
  })

  it('draws rows in view at once and rows near it when the page is idle', async () => {
    const idle = []
    vi.stubGlobal('requestIdleCallback', (fn) => idle.push(fn))
    await opened(messages(60))
    const [near, nearer, seen] = rows().slice(0, 3)
    // The zone around the view (the middle margin), not the view itself.
    const around = (row, isIntersecting) => {
      const margin = Math.min(...observers.map((observer) => observer.margin).filter(Boolean))
      for (const observer of observers)
        if (observer.margin === margin && observer.rows.has(row))
          observer.callback([{ target: row, isIntersecting, boundingClientRect: { height: 0 } }])
    }
    around(near, true)
    around(nearer, true)
    around(seen, true)
    await wrapper.vm.$nextTick()
    expect([near, nearer, seen].map(isShell)).toEqual([true, true, true])
    // A queued row that reaches the view does not wait.
    report(seen, true)
    await wrapper.vm.$nextTick()
    expect(isShell(seen)).toBe(false)
    // One that left the zone before the idle moment stays a shell.
    around(nearer, false)
    expect(idle).toHaveLength(1)
    idle.shift()()
    await wrapper.vm.$nextTick()
    expect([near, nearer].map(isShell)).toEqual([false, true])
  })

  it('keeps a row drawn while its voice message or video plays', async () => {
    await opened(messages(60))
    const row = rows().at(-1)
    const media = document.createElement('audio')
    Object.defineProperty(media, 'paused', { value: false, configurable: true })
    row.querySelector('.message-bubble').append(media)
    report(row, false, 80)
    await wrapper.vm.$nextTick()
    expect(isShell(row)).toBe(false)
    Object.defineProperty(media, 'paused', { value: true })
    report(row, false, 80)
    await wrapper.vm.$nextTick()
    expect(isShell(row)).toBe(true)
  })

  it('follows the view height through its observer once it has read it', async () => {
    // The timeline's own observers (the rows have one of their own).
    const resized = []
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback) {
          this.callback = callback
        }
        observe(element) {
          if (element.classList.contains('timeline')) resized.push(this.callback)
        }
        unobserve() {}
        disconnect() {}
      },
    )
    const height = vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(500)
    const vm = await opened(messages(60))
    const drawnAt500 = rows().filter((row) => !isShell(row)).length
    expect(resized).toHaveLength(1)

    const reopen = async (list) => {
      vm.historyLoading = true
      vm.messages = []
      await wrapper.vm.$nextTick()
      vm.messages = list
      await wrapper.vm.$nextTick()
      vm.historyLoading = false
      await wrapper.vm.$nextTick()
    }
    // Not read again while a page goes in (that would lay the half-built page
    // out): a taller view counts once its observer has reported it.
    height.mockReturnValue(1500)
    await reopen(messages(60).map((message) => ({ ...message, id: message.id + 1000 })))
    expect(rows().filter((row) => !isShell(row))).toHaveLength(drawnAt500)
    resized[0]()
    await reopen(messages(60).map((message) => ({ ...message, id: message.id + 2000 })))
    expect(rows().filter((row) => !isShell(row)).length).toBeGreaterThan(drawnAt500)
  })

  it('draws every row where nothing can be measured', async () => {
    vi.unstubAllGlobals()
    vi.stubGlobal('IntersectionObserver', undefined)
    await opened(messages(40))
    expect(rows().filter(isShell)).toEqual([])
  })
})

describe('guessed heights', () => {
  const picture = { id: 1, mime_type: 'image/webp', url: '/media/files/1' }
  const file = { id: 2, mime_type: 'application/pdf', url: '/media/files/2' }
  it.each([
    ['a short text', { body: 'да' }, 56],
    ['a text of three lines', { body: 'с'.repeat(100) }, 96],
    ['a text with a line break', { body: 'раз\nдва' }, 76],
    ['one picture', { attachments: [picture] }, 336],
    ['a gallery', { attachments: [picture, { ...picture, id: 3 }] }, 396],
    ['a file', { attachments: [file] }, 116],
    ['a link card', { body: 'да', link_preview: { url: 'https://example.org' } }, 152],
    ['a reply with reactions', { body: 'да', reply_to_id: 5, reactions: [{ emoji: '👍' }] }, 132],
  ])('%s', (_, message, height) => {
    expect(estimateHeight(message)).toBe(height)
  })
})
