// What the chat panel shows for the open conversation.
import { twoLetters } from '../sidebar/sidebarRows.js'

export { twoLetters }

export function pinBarTitle(pinIndex, pinCount) {
  const position = pinCount > 1 ? `${pinIndex + 1} из ${pinCount}` : ''
  return `Закреплённое сообщение ${position}`.trimEnd()
}

// The "×" of a single pin: which removal it offers.
export function singlePinRemoval(pin, canPin) {
  if (pin.personal) return { title: 'Снять личное закрепление', action: 'unpinPersonal' }
  if (canPin) return { title: 'Открепить для всех', action: 'unpinShared' }
  return { title: 'Скрыть у меня', action: 'hidePin' }
}

export function headerLine(selected, vm) {
  if (selected.kind === 'discussion') return `${vm.discussion?.comment_count ?? 0} комментариев`
  if (selected.kind === 'tag') return 'Публикации по тегу'
  return vm.headerSubtitle(selected)
}

export function headerClick(selected, vm) {
  const kind = selected.kind
  if (vm.selectedBot || kind === 'group' || kind === 'channel') vm.detailsOpen = true
  else if (kind === 'direct') vm.openMember(selected.contact_id)
}

export function showsHeaderMenu(selected, previewing) {
  return (
    ['direct', 'channel', 'group'].includes(selected.kind) &&
    !selected.contact_preview &&
    !previewing
  )
}

export function visibleCommands(vm) {
  const draft = String(vm.draft ?? '')
  if (vm.commandsOpen) return vm.chatCommands
  if (!draft.startsWith('/')) return []
  return vm.chatCommands.filter((entry) => entry.command.startsWith(draft))
}

// The read-only footer's content, or nothing when the footer is not shown.
export function readOnlyFooter(vm) {
  const selected = vm.selected
  if (!selected || vm.canPost || selected.kind === 'tag' || vm.pinsOpen) return null
  if (selected.contact_preview)
    return { button: 'Добавить в контакты', action: 'addPreviewContact' }
  if (vm.previewing)
    return {
      button: selected.kind === 'channel' ? 'Подписаться на канал' : 'Вступить в группу',
      action: 'joinChannelGroup',
    }
  if (selected.kind === 'feed') return { link: 'Опубликовать на своей стене' }
  if (selected.kind === 'discussion') return { text: 'Комментирование ограничено' }
  if (vm.dialogBot && vm.dialogBot.chat === selected.id) return null
  return { text: 'Публиковать сообщения может только создатель канала' }
}
