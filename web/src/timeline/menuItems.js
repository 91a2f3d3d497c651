// The entries of a message's context menu, in order, each only when its rule holds.
import { isOwnMessage } from './rows.js'

const kindOf = (vm) => vm.selected?.kind

const sentToServer = (message) =>
  message.id != null &&
  message.id !== '' &&
  !message.pending &&
  !message.system_error &&
  message.status !== 'sending' &&
  message.status !== 'failed'

const moderates = (vm, message) =>
  kindOf(vm) === 'discussion' && vm.discussion?.is_owner === true && !isOwnMessage(vm, message)

const pinOf = (vm, message) => (vm.pins ?? []).filter((pin) => pin?.id === message.id)

function pinEntries(vm, message) {
  const entries = []
  if (vm.canPin) entries.push({ submenu: 'pin' })
  else entries.push({ text: 'Закрепить для себя', command: 'pinPersonal' })
  const pins = pinOf(vm, message)
  if (pins.some((pin) => pin.personal)) {
    entries.push({ text: 'Снять личное закрепление', command: 'unpinPersonal' })
  }
  if (pins.some((pin) => pin.shared)) {
    entries.push(
      vm.canPin
        ? { text: 'Открепить для всех', command: 'unpinShared' }
        : { text: 'Скрыть у меня', command: 'hidePin' },
    )
  }
  return entries
}

export const pinSubmenu = [
  { text: 'Для всех с уведомлением', command: 'pinShared' },
  { text: 'Только для меня', command: 'pinPersonal' },
]

export function menuEntries(vm, message) {
  const kind = kindOf(vm)
  const own = isOwnMessage(vm, message)
  const entries = []
  if (vm.canPost && !message.is_poll && !message.forward_name && own) {
    entries.push({ text: 'Редактировать', command: 'edit' })
  }
  if (!vm.previewing && vm.pinChat && sentToServer(message))
    entries.push(...pinEntries(vm, message))
  if (vm.canPost && kind !== 'wall') entries.push({ text: 'Ответить', command: 'reply' })
  if (moderates(vm, message)) {
    entries.push(
      { text: 'Запретить комментировать на 1 день', ban: 1 },
      { text: 'Запретить комментировать на 7 дней', ban: 7 },
      { text: 'Запретить комментировать бессрочно', ban: 0 },
      { text: 'Удалить комментарий', removeComment: true, danger: true },
    )
  }
  const personalFeed = kind === 'feed' || kind === 'tag'
  if (kind !== 'discussion' && kind !== 'wall' && (!personalFeed || !own)) {
    entries.push({ text: 'Переслать', command: 'forward' })
  }
  entries.push({ text: 'Скопировать текст', command: 'copy' })
  if (!vm.previewing && !personalFeed) {
    entries.push({ separator: true }, { text: 'Удалить', command: 'delete', danger: true })
  }
  return entries
}
