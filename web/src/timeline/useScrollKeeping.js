// Rows change height (pictures arrive, code unfolds, far rows become shells
// and near ones get their content back): stay at the bottom when the user is
// there, else keep the row being read where it was, else keep what is in view
// still when rows above it change.
import { nextTick, onBeforeUnmount, watch } from 'vue'

const AT_BOTTOM_PX = 2
const bottomDistance = (element) => element.scrollHeight - element.scrollTop - element.clientHeight

export function useScrollKeeping(vm) {
  let observer = null
  let timeline = null
  // The height of the rows' container when last seen: the scroll height also
  // changes when the sticky scroll-down button comes and goes.
  let content = null
  let seenHeight = 0
  const rowsHeight = () => content.offsetHeight
  // Whether the view was at the bottom before rows last changed size. A row
  // that grows makes the browser move the view and report a scroll before the
  // size observer runs, which would read as the user leaving the bottom.
  let atBottom = false
  // The height each row had when last observed, across observers.
  const rowHeights = new WeakMap()

  function userScrolled() {
    if (rowsHeight() === seenHeight) atBottom = bottomDistance(timeline) < AT_BOTTOM_PX
  }

  // Whether any row is new or changed its height, and how much the rows
  // that started above the view grew: what is in view moved down by as much.
  // A row's top before the change is its top now less what the changed rows
  // above it grew.
  function measure(entries) {
    let changed = false
    const grown = []
    for (const entry of entries) {
      const row = entry.target
      const height = entry.borderBoxSize?.[0]?.blockSize ?? row.getBoundingClientRect().height
      const before = rowHeights.get(row)
      rowHeights.set(row, height)
      if (before === height) continue
      changed = true
      if (before !== undefined)
        grown.push({ top: row.getBoundingClientRect().top, by: height - before })
    }
    if (!grown.length) return { changed, growth: 0 }
    const viewTop = timeline.getBoundingClientRect().top
    let shifted = 0
    let growth = 0
    for (const { top, by } of grown.sort((a, b) => a.top - b.top)) {
      if (top - shifted < viewTop) growth += by
      shifted += by
    }
    return { changed, growth }
  }

  // Scroll offsets are whole pixels here: the part of a move that did not
  // happen is carried to the next, so that small moves do not add up.
  let carried = 0
  function follow(growth) {
    const wanted = timeline.scrollTop + growth + carried
    timeline.scrollTop = wanted
    carried = Math.abs(wanted - timeline.scrollTop) < 1 ? wanted - timeline.scrollTop : 0
  }

  function resized(entries) {
    // A new observer first reports every row as it is: nothing to answer.
    const { changed, growth } = measure(entries)
    if (!changed) return
    if (vm.historyLoading || vm.pinsOpen) return
    // A row the store is bringing to the centre comes first: scrolling to the
    // bottom would cut its smooth scroll short.
    if (vm.isCentring?.()) vm.restoreReadAnchor()
    else if (vm.preserveBottomPosition || atBottom) timeline.scrollTop = timeline.scrollHeight
    else {
      // The store keeps its anchor or the row it centred; without one, the view stays.
      const kept = rowsHeight() !== seenHeight && vm.restoreReadAnchor()
      if (!kept && growth) follow(growth)
    }
    seenHeight = rowsHeight()
    atBottom = bottomDistance(timeline) < AT_BOTTOM_PX
  }

  function stop() {
    observer?.disconnect()
    observer = null
    timeline?.removeEventListener('scroll', userScrolled)
    timeline = content = null
  }

  // Rows are watched by id, not by count: the server's copy of a sent message
  // replaces the sending row with a new element and the count stays the same.
  watch(
    () => [
      vm.readAnchorId,
      vm.messages.map((message) => message?.id).join('\n'),
      vm.historyLoading,
    ],
    async () => {
      await nextTick()
      stop()
      const element = vm.timeline
      const rows = element ? [...element.querySelectorAll('.message-row')] : []
      if (rows.length === 0 || typeof ResizeObserver === 'undefined') return
      timeline = element
      content = rows[0].parentElement
      seenHeight = rowsHeight()
      atBottom = bottomDistance(timeline) < AT_BOTTOM_PX
      timeline.addEventListener('scroll', userScrolled, { passive: true })
      observer = new ResizeObserver(resized)
      for (const row of rows) observer.observe(row)
    },
  )

  onBeforeUnmount(stop)
}
