// What one sidebar row shows beside its name.
const SUBTITLES = {
  contacts: 'Личные чаты',
  requests: 'На добавление в контакты',
  group: 'Ваши подписки',
  channel: 'Ваши подписки',
}
const PLACEHOLDERS = {
  contacts: 'Имя, email или @BotMaster',
  requests: 'Поиск запросов',
  group: 'Название или @адрес',
  channel: 'Название или @адрес',
}

export const sectionSubtitle = (section) => SUBTITLES[section] ?? ''
export const searchPlaceholder = (section) => PLACEHOLDERS[section] ?? 'Поиск'

export const twoLetters = (name) =>
  String(name ?? '')
    .trim()
    .slice(0, 2)
    .toLocaleUpperCase()

// The small line under a row's name: { text } for plain text, { preview } for a message
// preview, or nothing in the requests section.
export function rowLine(item, vm) {
  const searching = Boolean(vm.searchQuery?.trim())
  if (vm.section === 'contacts') {
    const bot = vm.botIdentity(item)
    if (bot) return { text: bot.subtitle }
    if (searching) return { text: item.email ?? '' }
  }
  if (searching && item.slug) {
    return { text: `@${item.slug}${item.joined === false ? ' · Вступить' : ''}` }
  }
  if (vm.section === 'requests') return { text: '' }
  if (item.joined === false) return { preview: 'Нажмите, чтобы вступить и открыть' }
  return { preview: vm.itemSubtitle(item) }
}

export const rowHasMenu = (item, section) => !item.directoryUser && section !== 'requests'
export const rowKey = (item) => `${item.directoryUser ? 'user' : item.kind || 'item'}:${item.id}`
