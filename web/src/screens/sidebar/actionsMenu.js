// Rules of a conversation's actions menu: which entries an item gets and where the menu opens.

export const LONG_PRESS_MS = 550
export const PRESS_SLOP_PX = 12
const MENU_WIDTH = 210
const MENU_HEIGHT = 140
const EDGE = 8

export function isDirectChat(item, section) {
  return item.kind === 'direct' || (!item.kind && section === 'contacts')
}

export function menuCanOpen(item, section, { joined, allowJoin, alwaysShow, contextOnly }) {
  if (!joined && !allowJoin) return false
  return !isDirectChat(item, section) || Boolean(alwaysShow || contextOnly)
}

// Entries as [text, operation, arguments of the operation, danger].
export function menuEntries(item, vm, { joined }) {
  if (isDirectChat(item, vm.section)) {
    return [
      { text: 'Отметить прочитанным', action: 'markConversationRead' },
      { text: 'Обновить чат', action: 'refreshDirectChat' },
      { text: 'Очистить чат', action: 'clearDirectChat', danger: true },
      { text: 'Удалить контакт', action: 'deleteContact', danger: true },
    ]
  }
  if (!joined) return [{ text: 'Подписаться', action: 'joinChannelGroup' }]
  const owner = item.owner_id === vm.userId
  const entries = [{ text: 'Отметить прочитанным', action: 'markConversationRead' }]
  if (item.kind === 'group' || item.kind === 'channel') {
    entries.push({
      text: vm.pushMuted(item.id) ? 'Включить уведомления' : 'Отключить уведомления',
      action: 'togglePushMute',
    })
  }
  if (item.kind === 'group' && owner) {
    entries.push({ text: 'Опросы участников', action: 'configurePolls', args: [item.id] })
  }
  entries.push(
    { text: 'Добавить участника', action: 'addMember' },
    { text: 'Скопировать ссылку', action: 'copyChannelGroupLink' },
    { text: 'Обновить чаты', action: 'loadConversations', args: [] },
  )
  let leave = 'Отписаться'
  if (owner) leave = item.kind === 'channel' ? 'Удалить канал' : 'Удалить группу'
  entries.push({ text: leave, action: 'leaveOrDeleteConversation', danger: true })
  return entries
}

// A keyboard-made click has no pointer position: open at the lower right corner of the
// element the gesture belongs to.
export function menuPosition(event, viewport, anchor = event.currentTarget) {
  let x = event.clientX
  let y = event.clientY
  if (!x && !y) {
    const box = anchor?.getBoundingClientRect?.()
    x = box ? box.right : EDGE
    y = box ? box.bottom : EDGE
  }
  return {
    x: Math.max(EDGE, Math.min(x, viewport.width - MENU_WIDTH)),
    y: Math.max(EDGE, Math.min(y, viewport.height - MENU_HEIGHT)),
  }
}

export function pressMoved(start, event) {
  return (
    Math.abs(event.clientX - start.x) > PRESS_SLOP_PX ||
    Math.abs(event.clientY - start.y) > PRESS_SLOP_PX
  )
}

// The gestures of one menu apart from its view: a right click or a long touch opens it
// (`show` gets the place), and the click that ends a long press is swallowed. A list
// makes one of these per row only when the row is first touched.
export function menuGestures({ canOpen, show }) {
  let pressTimer = null
  let pressStart = null
  let pressFired = false

  function openAt(event, anchor = event.currentTarget) {
    if (!canOpen()) return
    event.preventDefault()
    show(menuPosition(event, { width: window.innerWidth, height: window.innerHeight }, anchor))
  }

  function endPress() {
    clearTimeout(pressTimer)
    pressTimer = null
    pressStart = null
  }

  function startPress(event, anchor = event.currentTarget) {
    if (!canOpen() || event.pointerType === 'mouse' || event.button !== 0) return
    endPress()
    pressFired = false
    pressStart = { x: event.clientX, y: event.clientY }
    pressTimer = setTimeout(() => {
      pressTimer = null
      pressFired = true
      openAt(event, anchor)
    }, LONG_PRESS_MS)
  }

  function movePress(event) {
    if (pressTimer && pressStart && pressMoved(pressStart, event)) endPress()
  }

  // The click that ends a long press must not open the row as well, nor, when the browser
  // hit-tests the lifted finger against the menu that just opened under it, close that menu
  // or run one of its entries.
  function handleClick(event) {
    if (!pressFired) return
    event.preventDefault()
    event.stopPropagation()
    pressFired = false
  }

  return { openAt, startPress, movePress, endPress, handleClick }
}
