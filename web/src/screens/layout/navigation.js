// Navigation rules of the main layout as plain functions: badges, the handheld tab bar
// and the back stack that maps open layers onto history entries.
import * as icons from '../icons/index.js'

export const overlayLayers = ['settingsOpen', 'profilePickerOpen', 'detailsOpen', 'pinsOpen']

export function badgeText(count) {
  return count > 99 ? '99+' : String(count)
}

// The store's section table may hold the icon components or their names.
export function sectionIcon(section) {
  const icon = section?.icon
  return typeof icon === 'string' || !icon ? icons[icon] : icon
}

export function railLabel(section) {
  return section.id === 'feed' ? 'Лента' : section.name
}

export function chatIsOpen(vm) {
  return Boolean(vm.selectedRequest || (vm.selected && vm.selected.kind !== 'feed'))
}

const sum = (list, vm) => list.reduce((total, item) => total + vm.unreadCount(item), 0)

export function mobileTabs(vm) {
  const tabs = vm.visibleSections
    .filter((section) => section.id !== 'requests')
    .map((section) => {
      let badge = 0
      if (section.id === 'contacts') badge = vm.contactRequests.length + sum(vm.contacts, vm)
      else if (section.id === 'group' || section.id === 'channel')
        badge = sum(
          vm.conversations.filter((item) => item.kind === section.id),
          vm,
        )
      return { id: section.id, name: railLabel(section), icon: sectionIcon(section), badge }
    })
  return [...tabs, { id: 'more', name: 'Ещё', icon: null, badge: 0 }]
}

export function currentTab(more, section) {
  if (more) return 'more'
  return section === 'requests' ? 'contacts' : section
}

// Every layer open on a handheld screen, topmost first; the first one is the current layer.
export function openLayers({ mobile, adminView, chatOpen, moreOpen, vm }) {
  if (!mobile || adminView) return []
  const open = overlayLayers.filter((flag) => vm[flag])
  if (chatOpen) open.push('conversation')
  if (vm.section === 'requests' && !moreOpen) open.push('requests')
  return open
}

// The history step that follows a change of the open layers: 'none', 'back' (drop the
// closed layer's entry), 'push' or 'replace'. `entry` is the current history entry: its
// `layer` and the layers of the entries the layout pushed beneath it (`below`, nearest last).
export function layerStep(oldOpen, newOpen, { layer, below = [] } = {}) {
  const before = oldOpen[0] || ''
  const after = newOpen[0] || ''
  if (before === after || layer === after) return 'none'
  if (before && layer === before) {
    if (!after) return 'back'
    // Back to a layer still open beneath: its entry is the one below, when it got one
    // (turning handheld pushes the top layer only); otherwise this entry becomes its own.
    if (oldOpen.includes(after)) return below.at(-1) === after ? 'back' : 'replace'
    // A new layer over one that stays open gets an entry of its own.
    if (newOpen.includes(before)) return 'push'
    // A layer that took the place of a closed one takes over its entry.
    return 'replace'
  }
  return after ? 'push' : 'none'
}

// What a history entry's state says about the layers.
export function entryOf(state) {
  return { layer: state?.quilLayer, below: Array.isArray(state?.below) ? state.below : [] }
}

// The layers an entry and the ones pushed beneath it stand for, topmost first.
export function entryLayers({ layer, below }) {
  return layer ? [layer, ...below.toReversed()] : []
}
