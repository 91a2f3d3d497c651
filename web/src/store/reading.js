// The timeline's reading position: following its bottom, keeping the row the
// user reads in place while rows are added above it, jumping to a message,
// and reporting the last row in view as read.

import { nextTick, watch } from 'vue'

export const ROW_PREFIX = 'message-'
// Distance from the bottom (px) under which the view follows new messages.
const BOTTOM_ZONE = 48
// A held anchor is let go once its row moved this far (px): the user scrolled.
const ANCHOR_DRIFT = 3
// Smaller differences are layout rounding, not worth a scroll.
const ANCHOR_SLACK = 0.5
const unavailableText = 'Сообщение недоступно'

// Rows the client made itself: an unsent message, a local line, a failure line.
export const isClientRowId = (id) => /^(pending|local|failure)-/.test(String(id))

export function installReading(vm, ctx) {
  const { requests, internal } = ctx
  const win = ctx.window
  const nextFrame = (fn) =>
    win?.requestAnimationFrame ? win.requestAnimationFrame(fn) : ctx.timers.setTimeout(fn, 16)
  const cancelFrame = (id) =>
    win?.cancelAnimationFrame ? win.cancelAnimationFrame(id) : ctx.timers.clearTimeout(id)
  let scrollFrame = null
  let listenedTimeline = null

  const rows = () => (vm.timeline ? [...vm.timeline.querySelectorAll('.message-row')] : [])
  const rowById = (elementId) => rows().find((row) => row.id === elementId) ?? null
  const timelineTop = () => vm.timeline.getBoundingClientRect().top
  const offsetOf = (row) => row.getBoundingClientRect().top - timelineTop()

  // The message id of a row: its component's message, else the element id.
  function rowMessageId(row) {
    const own = row.__vueParentComponent?.props?.message
    if (own && own.id !== undefined) return own.id
    const text = row.id.startsWith(ROW_PREFIX) ? row.id.slice(ROW_PREFIX.length) : ''
    const shown = vm.messages.find((message) => String(message.id) === text)
    return shown ? shown.id : text
  }

  function captureReadAnchor() {
    if (!vm.timeline) return null
    const top = timelineTop()
    for (const row of rows()) {
      const box = row.getBoundingClientRect()
      if (box.bottom > top) return { id: row.id, top: box.top - top }
    }
    return null
  }

  // Keeps the view where the store wants it; true when it had a place to keep
  // (the bottom, an anchor, a row it centred).
  function restoreReadAnchor(anchor) {
    const timeline = vm.timeline
    if (!timeline) return false
    if (!anchor && keepCentred()) return true
    if (internal.stickToBottom) {
      timeline.scrollTop = timeline.scrollHeight
      return true
    }
    // An anchor the user has scrolled away from is no place to go back to.
    const wanted = anchor ?? (internal.anchorHeld ? vm.pendingReadAnchor : null)
    const row = wanted && rowById(wanted.id)
    if (!row) return false
    const drift = offsetOf(row) - wanted.top
    if (Math.abs(drift) > ANCHOR_SLACK) timeline.scrollTop += drift
    return true
  }

  const getReadAnchor = () => vm.pendingReadAnchor

  function getAnchorElements() {
    const anchor = vm.pendingReadAnchor
    const all = rows()
    const at = anchor ? all.findIndex((row) => row.id === anchor.id) : -1
    return at < 0 ? [] : all.slice(at)
  }

  function releaseAnchor() {
    internal.centring = null
    internal.anchorHeld = false
    internal.stickToBottom = false
    vm.pendingReadAnchor = null
  }

  // ---- scrolling and read marks ---------------------------------------------

  function onTimelineScroll() {
    const timeline = vm.timeline
    if (!timeline || vm.pinsOpen || internal.restoringScroll) return
    const distance = timeline.scrollHeight - timeline.scrollTop - timeline.clientHeight
    internal.stickToBottom = distance < BOTTOM_ZONE
    const anchor = vm.pendingReadAnchor
    if (internal.anchorHeld && anchor) {
      const row = rowById(anchor.id)
      if (!row || Math.abs(offsetOf(row) - anchor.top) > ANCHOR_DRIFT) releaseAnchor()
    }
    vm.showScrollDown = distance > BOTTOM_ZONE
    // Once a smooth scroll has brought its row to the centre, later keeping is instant.
    const held = internal.centring
    if (held?.smooth) {
      const row = rowById(held.id)
      if (row && Math.abs(centreOffset(row)) <= 1) held.smooth = false
    }
    if (scrollFrame !== null) cancelFrame(scrollFrame)
    scrollFrame = nextFrame(() => {
      scrollFrame = null
      markReadPosition()
    })
  }

  // The last row in view is what the user has read. Rows the client made
  // itself have no server id, so they are never a read position.
  function markReadPosition() {
    const timeline = vm.timeline
    const open = vm.selected
    if (!timeline || !open || vm.previewing || open.kind === 'feed' || open.kind === 'tag') return
    const box = timeline.getBoundingClientRect()
    const all = rows()
    // Rows stand in list order from top to bottom: find the last one starting
    // above the view's bottom by halving instead of measuring every row.
    let low = 0
    let high = all.length
    while (low < high) {
      const middle = (low + high) >> 1
      if (all[middle].getBoundingClientRect().top < box.bottom) low = middle + 1
      else high = middle
    }
    let readId
    for (let i = low - 1; i >= 0; i -= 1) {
      if (all[i].getBoundingClientRect().bottom <= box.top) break
      const id = rowMessageId(all[i])
      if (id !== '' && !isClientRowId(id)) {
        readId = id
        break
      }
    }
    if (readId === undefined || readId === internal.lastMarkedId) return
    internal.lastMarkedId = readId
    open.read_message_id = readId
    requests
      .send('mark_read', { conversation_id: open.id, read_message_id: readId })
      .catch(() => {})
    // A direct chat shows in the contacts and in the conversation list: both go to zero.
    if (open.kind === 'direct') {
      const contact = vm.contacts.find((entry) => entry.id === open.contact_id)
      if (contact) contact.unread_count = 0
    }
    const entry = vm.conversations.find((item) => item.id === open.id)
    if (entry) entry.unread_count = 0
  }

  // What the user does to scroll; the store's own scrolling fires none of these.
  const INPUT_EVENTS = ['wheel', 'touchstart', 'keydown', 'mousedown']

  function setTimeline(element) {
    if (listenedTimeline && listenedTimeline !== element) {
      listenedTimeline.removeEventListener('scroll', onTimelineScroll)
      for (const type of INPUT_EVENTS) listenedTimeline.removeEventListener(type, userInput)
    }
    vm.timeline = element ?? null
    if (listenedTimeline === element) return
    listenedTimeline = element ?? null
    element?.addEventListener('scroll', onTimelineScroll, { passive: true })
    for (const type of INPUT_EVENTS)
      element?.addEventListener(type, userInput, { passive: true, capture: true })
  }

  async function scrollToBottom() {
    internal.centring = null
    internal.stickToBottom = true
    await nextTick()
    const timeline = vm.timeline
    if (!timeline) return
    timeline.scrollTop = timeline.scrollHeight
    onTimelineScroll()
  }

  function centre(row, smooth) {
    row.scrollIntoView?.({ behavior: smooth ? 'smooth' : 'auto', block: 'center' })
  }

  const centreOffset = (row) => {
    const box = row.getBoundingClientRect()
    return box.top + box.height / 2 - timelineTop() - vm.timeline.clientHeight / 2
  }

  // A row brought to the centre stays there while rows around it change
  // height (rows not drawn yet have only a guessed one), until the user
  // scrolls or the view goes elsewhere.
  function centreAndHold(row, smooth) {
    internal.centring = { id: row.id, smooth }
    centre(row, smooth)
  }

  function keepCentred() {
    const held = internal.centring
    const row = held && rowById(held.id)
    if (!row) {
      internal.centring = null
      return false
    }
    if (Math.abs(centreOffset(row)) > ANCHOR_SLACK) centre(row, held.smooth)
    return true
  }

  function userInput() {
    internal.centring = null
  }

  function jumpToMessage(id) {
    const row = rowById(ROW_PREFIX + id)
    if (!row) {
      ctx.toast('info', unavailableText)
      return
    }
    internal.stickToBottom = false
    internal.anchorHeld = false
    vm.pendingReadAnchor = null
    centreAndHold(row, true)
    row.animate?.(
      [{ backgroundColor: 'var(--el-fill-color-dark)' }, { backgroundColor: 'transparent' }],
      { duration: 1500 },
    )
  }

  function navigateReply(message) {
    const target = message?.reply_to_id
    const row = target !== undefined && target !== '' && rowById(ROW_PREFIX + target)
    if (row) centreAndHold(row, true)
  }

  // Rows added or removed change what is in view. While a page loads, the
  // view is not where it will be yet: it is looked at once loading ends.
  watch(
    [() => vm.messages.length, () => vm.historyLoading],
    () => vm.historyLoading || onTimelineScroll(),
    { flush: 'post' },
  )

  ctx.reading = {
    nextFrame,
    rowById,
    timelineTop,
    captureReadAnchor,
    restoreReadAnchor,
    onTimelineScroll,
    scrollToBottom,
  }

  Object.assign(vm, {
    setTimeline,
    jumpToBottom: scrollToBottom,
    scrollToBottom,
    restoreReadAnchor,
    captureReadAnchor,
    getReadAnchor,
    getAnchorElements,
    onTimelineScroll,
    jumpToMessage,
    navigateReply,
    isCentring: () => Boolean(internal.centring),
  })
}
