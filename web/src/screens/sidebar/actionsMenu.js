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

// A keyboard-made click has no pointer position: open at the element's lower right corner.
export function menuPosition(event, viewport) {
  let x = event.clientX
  let y = event.clientY
  if (!x && !y) {
    const box = event.currentTarget?.getBoundingClientRect?.()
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
