// The pins of the open chat: which chat has them, and loading them.

import { computed, watch } from 'vue'
import { sameId } from './sending.js'

const pinKinds = new Set(['direct', 'group', 'channel'])

export function installPins(vm, ctx) {
  const { internal, versions } = ctx

  async function loadPins() {
    const v = ++versions.pins
    const chat = vm.pinChat
    if (chat === null || !vm.signedIn || !vm.connected) return
    const current = () => versions.pins === v && vm.pinChat === chat
    try {
      const list = await ctx.requests.list('get_pins', { conversation_id: chat })
      if (!current()) return
      const shown = vm.pins[vm.pinIndex]
      const keep = list[0] && vm.pins[0] && list[0].id === vm.pins[0].id
      const kept = keep && shown ? list.findIndex((pin) => pin.id === shown.id) : -1
      if (!keep) internal.lastJumpedPinId = ''
      vm.pins = list
      if (vm.selected?.kind !== 'channel') for (const pin of list) vm.registerSender?.(pin)
      vm.pinIndex = Math.max(kept, 0)
    } catch {
      if (versions.pins !== v) return
      vm.pins = []
      vm.pinIndex = 0
    }
  }

  // Pins follow their chat: emptied and reloaded whenever it or the session changes.
  watch(
    [() => vm.pinChat, () => vm.signedIn, () => vm.userId],
    () => {
      vm.pinsOpen = false
      vm.pins = []
      vm.pinIndex = 0
      internal.lastJumpedPinId = ''
      loadPins()
    },
    { flush: 'sync' },
  )

  Object.assign(vm, {
    pinChat: computed(() => {
      const open = vm.selected
      if (!open || !pinKinds.has(open.kind) || open.contact_preview || vm.section === 'requests')
        return null
      return open.id
    }),
    // Shared pins may be set for everyone in a direct chat or a chat the user owns.
    canPin: computed(
      () =>
        vm.pinChat !== null &&
        (vm.selected.kind === 'direct' || sameId(vm.selected.owner_id, vm.userId)),
    ),
    pinned: computed(() => vm.pins[vm.pinIndex] ?? null),
    loadPins,
  })
}
