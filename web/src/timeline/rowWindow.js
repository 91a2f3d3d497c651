// Rows far from the view are drawn as shells: the row element with its id,
// classes and the height it last had, its content mounted only near the view
// and unmounted again when the view moves far away. A conversation of
// thousands of messages then holds the content of a few dozen rows.
import { toRaw } from 'vue'
import { positionOf } from '../store/history.js'
import { attachmentKind, messageAttachments } from './attachments.js'

// Content mounts at once for a row in the view, at idle time once it comes
// within one view height of it, and goes when it is four view heights away:
// rows near the edge of the first zone do not mount and unmount at every
// little scroll.
const VIEW_MARGIN = '0px'
const MOUNT_MARGIN = '100% 0px'
const UNMOUNT_MARGIN = '400% 0px'
// Rows mounted per idle callback: each costs a few milliseconds cold.
const IDLE_BATCH = 3
const IDLE_WAIT_MS = 100
// The first page mounts this many view heights of rows (by their estimated
// heights) around where it opens, so that what the view shows first is drawn.
const OPENING_SCREENS = 1

// The timeline provides its window to its rows under this key.
export const ROW_WINDOW = Symbol('row window')

const PART_HEIGHTS = { picture: 300, video: 300, audio: 54, file: 72 }
const LINE = 20
const LINE_CHARACTERS = 48

// A guess at a row's height until it has been drawn once.
export function estimateHeight(message) {
  const body = typeof message?.body === 'string' ? message.body : ''
  const lines = body ? Math.ceil(body.length / LINE_CHARACTERS) + body.split('\n').length - 1 : 0
  let height = 36 + lines * LINE
  const kinds = messageAttachments(message).map(attachmentKind)
  const pictures = kinds.filter((kind) => kind === 'picture').length
  if (pictures) height += pictures > 1 ? 360 : PART_HEIGHTS.picture
  for (const kind of kinds) if (kind !== 'picture') height += PART_HEIGHTS[kind] + 8
  if (message?.link_preview) height += 96
  if (Array.isArray(message?.reactions) && message.reactions.length) height += 32
  if (message?.reply_to_id != null && message.reply_to_id !== '') height += 44
  return height
}

// A voice message or video still playing keeps its row drawn: unmounting it
// would stop it.
const playing = (row) => [...row.querySelectorAll('audio, video')].some((media) => !media.paused)

// The window of one timeline. Where there is no layout to measure or no
// IntersectionObserver, every row draws its content.
export function createRowWindow(vm) {
  const heights = new Map()
  const handles = new Map()
  let root = null
  let viewing = null
  let mounting = null
  let unmounting = null
  // Rows near the view waiting for an idle moment, in the order they came.
  const queued = new Set()
  let idle = null
  let opening = { list: null, length: -1, loading: null, from: 0, to: -1 }
  // The view's height, kept by a ResizeObserver once it has been read: reading it
  // while the first page is being put in lays out the page half-built.
  let sized = null
  let sizing = null
  let viewHeight = 0

  function heightOfView() {
    const timeline = vm.timeline
    if (!timeline) return 0
    if (sized === timeline) return viewHeight
    sizing?.disconnect()
    sizing = null
    sized = null
    viewHeight = timeline.clientHeight ?? 0
    if (typeof ResizeObserver !== 'undefined' && viewHeight > 0) {
      sized = timeline
      sizing = new ResizeObserver(() => (viewHeight = timeline.clientHeight))
      sizing.observe(timeline)
    }
    return viewHeight
  }

  function connect(element) {
    const timeline = element.closest('.timeline')
    if (timeline === root && mounting) return
    disconnect()
    root = timeline
    viewing = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) if (entry.isIntersecting) show(entry.target)
      },
      { root, rootMargin: VIEW_MARGIN },
    )
    mounting = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (entry.isIntersecting) queue(entry.target)
          else queued.delete(entry.target)
        }
      },
      { root, rootMargin: MOUNT_MARGIN },
    )
    unmounting = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (!entry.isIntersecting && !playing(entry.target))
            handles.get(entry.target)?.hide(entry.boundingClientRect.height)
        }
      },
      { root, rootMargin: UNMOUNT_MARGIN },
    )
    for (const row of handles.keys()) watch(row)
  }

  function watch(row) {
    viewing.observe(row)
    mounting.observe(row)
    unmounting.observe(row)
  }

  function show(row) {
    queued.delete(row)
    handles.get(row)?.show()
  }

  // Drawing the rows around the view waits for the page to be idle, so that
  // what is in view is shown first; a page that never idles (something
  // animating every frame) still gets them soon.
  const whenIdle = (fn) =>
    globalThis.requestIdleCallback
      ? requestIdleCallback(fn, { timeout: IDLE_WAIT_MS })
      : setTimeout(fn, 1)
  const cancelIdle = globalThis.cancelIdleCallback ?? clearTimeout
  function queue(row) {
    queued.add(row)
    idle ??= whenIdle(drain)
  }
  function drain() {
    idle = null
    for (const row of [...queued].slice(0, IDLE_BATCH)) show(row)
    if (queued.size) idle = whenIdle(drain)
  }

  function disconnect() {
    viewing?.disconnect()
    mounting?.disconnect()
    unmounting?.disconnect()
    viewing = mounting = unmounting = root = null
    queued.clear()
    if (idle !== null) cancelIdle(idle)
    idle = null
  }

  function destroy() {
    disconnect()
    sizing?.disconnect()
    sizing = sized = null
  }

  // `handle` is the row's {show(), hide(height)}.
  function observe(element, handle) {
    if (typeof IntersectionObserver === 'undefined' || !element) return
    handles.set(element, handle)
    connect(element)
    watch(element)
  }

  function unobserve(element) {
    if (!handles.delete(element)) return
    queued.delete(element)
    viewing?.unobserve(element)
    mounting?.unobserve(element)
    unmounting?.unobserve(element)
  }

  // The rows to draw at once (all where there is no IntersectionObserver or
  // no layout to measure): on the first page, the view's worth of rows
  // around the row it opens at (the bottom, the last-read row, or the top of a
  // tag view); later, new rows at the bottom while the view follows it. The
  // observer takes over from there.
  function openingSpan(list) {
    const loading = Boolean(vm.historyLoading)
    if (opening.list === list && opening.length === list.length && opening.loading === loading)
      return opening
    const n = list.length
    const span = (from, to) => (opening = { list, length: n, loading, from, to })
    const height = heightOfView()
    if (typeof IntersectionObserver === 'undefined' || height <= 0) return span(0, n - 1)
    const budget = height * OPENING_SCREENS
    const walk = (start, step, room) => {
      let at = start
      for (let used = 0; at + step >= 0 && at + step < n && used < room; at += step)
        used += estimateHeight(list[at])
      return at
    }
    if (!loading)
      return vm.preserveBottomPosition ? span(walk(n - 1, -1, budget), n - 1) : span(0, -1)
    if (vm.selected?.kind === 'tag') return span(0, walk(0, 1, budget))
    const readId = vm.selected?.read_message_id
    const read = readId === undefined || readId === '' ? -1 : positionOf(list, readId)
    if (read < 0 || read === n - 1) return span(walk(n - 1, -1, budget), n - 1)
    return span(walk(read, -1, budget / 2), walk(read, 1, budget / 2))
  }

  function initiallyNear(message) {
    const list = toRaw(vm.messages)
    const at = positionOf(list, message?.id)
    if (at < 0) return true
    const { from, to } = openingSpan(list)
    return at >= from && at <= to
  }

  // A shell keeps the height the row had when drawn, else the guess.
  const shellHeight = (message) => heights.get(message.id) ?? estimateHeight(message)

  return { heights, observe, unobserve, initiallyNear, shellHeight, disconnect, destroy }
}
