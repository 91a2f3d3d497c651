// The message context menu's state and how it opens: right click, or a long
// press of one finger; and how it closes: an item, Escape or a click elsewhere.
import { onBeforeUnmount, onMounted, reactive } from 'vue'

export const LONG_PRESS_MS = 550
export const LONG_PRESS_SLOP_PX = 12
// The browser's own context menu event that follows a long press is swallowed.
export const QUIET_AFTER_LONG_PRESS_MS = 800
const MENU_WIDTH_ROOM = 190
const MENU_HEIGHT_ROOM = 250
const MENU_LAYERS = '.message-context-menu, .message-pin-submenu, .message-reaction-panel'

export function menuPoint(x, y, view = window) {
  return {
    x: Math.min(x, view.innerWidth - MENU_WIDTH_ROOM),
    y: Math.min(y, view.innerHeight - MENU_HEIGHT_ROOM),
  }
}

export function useMessageMenu({ now = () => Date.now(), hoverQuery = '(any-hover: hover)' } = {}) {
  const menu = reactive({
    open: false,
    x: 0,
    y: 0,
    message: null,
    expanded: false,
    pinOpen: false,
    mode: 'hover',
  })
  let pressTimer = null
  let pressStart = null
  let quietUntil = 0

  function openAt(message, x, y) {
    Object.assign(menu, menuPoint(x, y), { open: true, message })
  }

  function close() {
    menu.open = false
    menu.pinOpen = false
    menu.expanded = false
  }

  function contextMenu(message, event) {
    event.preventDefault()
    if (now() < quietUntil) return
    const hover = window.matchMedia?.(hoverQuery).matches ?? false
    menu.mode = event.pointerType === 'touch' || !hover ? 'click' : 'hover'
    openAt(message, event.clientX, event.clientY)
  }

  function cancelPress() {
    clearTimeout(pressTimer)
    pressTimer = null
    pressStart = null
  }

  function touchStart(message, event) {
    if (event.touches.length !== 1) return
    cancelPress()
    const touch = event.touches[0]
    const start = { x: touch.clientX, y: touch.clientY }
    pressStart = start
    pressTimer = setTimeout(() => {
      pressTimer = null
      pressStart = null
      quietUntil = now() + QUIET_AFTER_LONG_PRESS_MS
      menu.mode = 'click'
      openAt(message, start.x, start.y)
    }, LONG_PRESS_MS)
  }

  function touchMove(event) {
    if (!pressStart) return
    const touch = event.touches[0]
    if (!touch) return
    const dx = Math.abs(touch.clientX - pressStart.x)
    const dy = Math.abs(touch.clientY - pressStart.y)
    if (dx > LONG_PRESS_SLOP_PX || dy > LONG_PRESS_SLOP_PX) cancelPress()
  }

  function windowClick(event) {
    if (event.target?.closest?.(MENU_LAYERS)) return
    menu.expanded = false
    if (menu.open) close()
  }

  function windowKey(event) {
    if (menu.open && event.key === 'Escape') close()
  }

  onMounted(() => {
    window.addEventListener('click', windowClick)
    window.addEventListener('keydown', windowKey, true)
  })
  onBeforeUnmount(() => {
    window.removeEventListener('click', windowClick)
    window.removeEventListener('keydown', windowKey, true)
    cancelPress()
  })

  return { menu, close, contextMenu, touchStart, touchMove, cancelPress }
}
