// The conversation, contact and contact-request lists.

const outdatedServerText = 'Сервер устарел: пересоберите и перезапустите сервер'

export function installLists(vm, ctx) {
  const { requests } = ctx

  async function loadContactRequests() {
    const list = await requests.list('contact_requests')
    vm.contactRequests = list
    const open = vm.selectedRequest
    vm.selectedRequest = open
      ? (list.find((entry) => entry.sender_id === open.sender_id) ?? null)
      : null
    if (!list.length && vm.section === 'requests') {
      vm.section = 'contacts'
      vm.selectedRequest = null
      vm.selected = null
      vm.messages = []
    }
  }

  async function loadConversations() {
    vm.conversations = await requests.list('conversations')
    try {
      vm.contacts = await requests.list('contacts')
    } catch (failure) {
      if (failure?.code === 'unknown_event_type' || failure?.message === 'unknown event type') {
        throw new Error(outdatedServerText, { cause: failure })
      }
      throw failure
    }
    await loadContactRequests()

    const fresh = (record) =>
      record ? (vm.conversations.find((entry) => entry.id === record.id) ?? null) : null
    vm.selections = {
      ...vm.selections,
      group: fresh(vm.selections.group),
      channel: fresh(vm.selections.channel),
    }

    const open = vm.selected
    if (open?.kind === 'discussion') {
      const under = ctx.internal.discussionFrame?.conversation
      const keeps =
        ['wall', 'feed', 'tag'].includes(under?.kind) ||
        vm.conversations.some((entry) => entry.id === open.channel_id)
      if (!keeps) {
        ctx.versions.navigation += 1
        vm.selected = null
        vm.discussion = null
        vm.messages = []
        vm.historyLoading = false
      }
      return
    }
    // Only the group and channel sections remember a record to fall back to.
    if (
      open &&
      open.kind !== 'tag' &&
      open.joined !== false &&
      ['group', 'channel'].includes(vm.section)
    ) {
      const remembered = vm.selections[vm.section]
      if (remembered) vm.selected = remembered
      else {
        vm.selected = null
        vm.messages = []
      }
    }
  }

  Object.assign(vm, { loadConversations, loadContactRequests })
}
