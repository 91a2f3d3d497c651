// The link card of the draft while the user types.

import { computed, watch } from 'vue'
import { firstPreviewLink } from '../markup/index.js'

export const LINK_DEBOUNCE_MS = 550

export function installLinks(vm, ctx) {
  const candidate = computed(() => firstPreviewLink(vm.draft))
  const activeLink = computed(() =>
    vm.autoLinks && candidate.value && candidate.value !== ctx.internal.dismissedLink
      ? candidate.value
      : '',
  )
  ctx.activeLink = () => activeLink.value

  watch(candidate, () => (ctx.internal.dismissedLink = ''), { flush: 'sync' })

  function dismissLink() {
    ctx.internal.dismissedLink = candidate.value
  }

  // Each change abandons the earlier wait or request; only the newest may show.
  let run = 0
  let timer = null
  // Separate sources: a new record of the same open chat is no change.
  watch([activeLink, () => vm.editingMessage, () => vm.selected?.id], async ([link, editing]) => {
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
  })

  Object.assign(vm, { dismissLink })
}
