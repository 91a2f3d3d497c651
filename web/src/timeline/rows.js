// The timeline's rows: authors, day separators, runs of one author, own rows.
import { dayText } from './dates.js'
const BROADCAST_KINDS = new Set(['channel', 'discussion', 'wall', 'feed', 'tag'])

export const isBroadcastView = (vm) => BROADCAST_KINDS.has(vm.selected?.kind)

export const isOwnMessage = (vm, message) =>
  message?.sender_id != null && message.sender_id === vm.userId

export function authorName(vm, message) {
  if (vm.selected?.kind === 'channel') return vm.selected.name ?? ''
  if (typeof message?.sender_name === 'string' && message.sender_name) return message.sender_name
  if (isOwnMessage(vm, message) && vm.profileName) return vm.profileName
  return `Участник ${message?.sender_id ?? ''}`
}

export function messageChannel(vm, message) {
  if (vm.selected?.kind === 'channel') return vm.selected
  const id = vm.selected?.kind === 'discussion' ? vm.selected.channel_id : message?.conversation_id
  // A message of the open conversation, which is not a channel: no search
  // through the list for every row.
  if (vm.selected && vm.selected.kind !== 'discussion' && id === vm.selected.id) return null
  return (
    (vm.conversations ?? []).find((entry) => entry.kind === 'channel' && entry.id === id) ?? null
  )
}

// What clicking an author (avatar or label) opens.
export function openAuthor(vm, message) {
  const channel = messageChannel(vm, message)
  if (channel) {
    if (vm.selected?.kind === 'channel') vm.detailsOpen = true
    else {
      vm.section = 'channel'
      vm.selectConversation(channel)
    }
  } else if (message?.source_kind !== 'channel' && message?.sender_id != null) {
    vm.openMember(message.sender_id)
  }
}

export function avatarOf(vm, name, src) {
  return {
    name,
    label: vm.initials(name),
    fallback: name.trim().slice(0, 2).toUpperCase(),
    src: typeof src === 'string' ? src : '',
  }
}

// Avatar of a row: a channel's picture for posts, else the sender's.
export function authorAvatar(vm, message) {
  const name = vm.selected?.kind === 'direct' ? (vm.selected.name ?? '') : authorName(vm, message)
  const channel = messageChannel(vm, message)
  const src =
    channel || message?.source_kind === 'channel'
      ? channel?.thumbnail
      : vm.avatarSource?.(message?.sender_id)
  return avatarOf(vm, name, src)
}

// One entry per message, in the list's order.
export function timelineRows(vm) {
  const messages = vm.messages ?? []
  const broadcast = isBroadcastView(vm)
  const days = messages.map((message) => dayText(vm, message?.created_at))
  return messages.map((message, i) => {
    const sameAsPrevious =
      i > 0 && message.sender_id === messages[i - 1].sender_id && days[i] === days[i - 1]
    const sameAsNext =
      i < messages.length - 1 &&
      message.sender_id === messages[i + 1].sender_id &&
      days[i] === days[i + 1]
    return {
      message,
      day: i === 0 || days[i] !== days[i - 1] ? days[i] : '',
      grouped: sameAsPrevious,
      endOfRun: !sameAsNext,
      own: !broadcast && isOwnMessage(vm, message),
    }
  })
}
