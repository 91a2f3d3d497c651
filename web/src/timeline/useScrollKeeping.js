// Rows change height (pictures arrive, code unfolds): stay at the bottom when
// the user is there, else keep the row being read where it was.
import { nextTick, onBeforeUnmount, watch } from 'vue'

const AT_BOTTOM_PX = 2
const bottomDistance = (element) => element.scrollHeight - element.scrollTop - element.clientHeight

export function useScrollKeeping(vm) {
  let observer = null
  let timeline = null
  let seenHeight = 0
  // Whether the view was at the bottom before rows last changed size. A row
  // that grows makes the browser move the view and report a scroll before the
  // size observer runs, which would read as the user leaving the bottom.
  let atBottom = false

  function userScrolled() {
    if (timeline.scrollHeight === seenHeight) atBottom = bottomDistance(timeline) < AT_BOTTOM_PX
  }

  function resized() {
    if (vm.historyLoading || vm.pinsOpen) return
    if (vm.preserveBottomPosition || atBottom) timeline.scrollTop = timeline.scrollHeight
    else if (timeline.scrollHeight !== seenHeight) vm.restoreReadAnchor()
    seenHeight = timeline.scrollHeight
    atBottom = bottomDistance(timeline) < AT_BOTTOM_PX
  }

  function stop() {
    observer?.disconnect()
    observer = null
    timeline?.removeEventListener('scroll', userScrolled)
    timeline = null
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
      seenHeight = timeline.scrollHeight
      atBottom = bottomDistance(timeline) < AT_BOTTOM_PX
      timeline.addEventListener('scroll', userScrolled, { passive: true })
      observer = new ResizeObserver(resized)
      for (const row of rows) observer.observe(row)
    },
  )

  onBeforeUnmount(stop)
}
