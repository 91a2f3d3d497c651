// Link cards: the card of the draft while the user types, the "zelta.autoLinks"
// switch, and the cards that "link_ready" delivered for pending messages.

import { computed, watch } from 'vue'
import { firstPreviewLink } from './text.js'

export const LINK_DEBOUNCE_MS = 550
const AUTO_LINKS_KEY = 'zelta.autoLinks'

// A message whose pending card has arrived gets it.
export function applyReadyLink(readyLinkPreviews, message) {
  const ready = message?.link_pending ? readyLinkPreviews?.get(message.link_pending) : null
  if (!ready || ready.id !== message.id) return
  message.link_preview = ready.link_preview
  message.link_pending = null
}

export function installLinks(vm, ctx) {
  const candidate = computed(() => firstPreviewLink(vm.draft))
  const activeLink = computed(() =>
    vm.autoLinks && candidate.value && candidate.value !== ctx.internal.dismissedLink
      ? candidate.value
      : '',
  )
  ctx.activeLink = () => activeLink.value

  watch(
    () => vm.autoLinks,
    (on) => ctx.storage.setItem(AUTO_LINKS_KEY, on ? 'on' : 'off'),
  )
  watch(candidate, () => (ctx.internal.dismissedLink = ''), { flush: 'sync' })

  function dismissLink() {
    ctx.internal.dismissedLink = candidate.value
  }

  // Each change abandons the earlier wait or request; only the newest may show.
  let run = 0
  let timer = null
  watch(
    () => [activeLink.value, vm.editingMessage, vm.selected?.id],
    async ([link, editing]) => {
      const mine = ++run
      if (timer !== null) ctx.timers.clearTimeout(timer)
      timer = null
      vm.draftLink = null
      vm.linkLoading = false
      if (!link) return
      if (editing?.link_preview?.url === link) {
        vm.draftLink = editing.link_preview
        return
      }
      timer = ctx.timers.setTimeout(async () => {
        timer = null
        vm.linkLoading = true
        try {
          const card = await ctx.requests.record('link_preview', { link_url: link })
          if (mine === run && card?.url === link) vm.draftLink = card
        } catch {
          // no card for this draft
        } finally {
          if (mine === run) vm.linkLoading = false
        }
      }, ctx.delays.linkPreview ?? LINK_DEBOUNCE_MS)
    },
  )

  Object.assign(vm, { dismissLink })
}
