// The conversation, contact and contact-request lists.

const outdatedServerText = 'Сервер устарел: пересоберите и перезапустите сервер'

export function installLists(vm, ctx) {
  const { requests } = ctx

  const loadContactRequests = async () =>
    takeContactRequests(await requests.list('contact_requests'))

  function takeContactRequests(list) {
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
    // The three lists are asked for at once and taken in this order: one round trip, not three.
    const conversations = requests.list('conversations')
    const contacts = requests.list('contacts')
    const contactRequests = requests.list('contact_requests')
    // A list not awaited because an earlier one failed must not surface as unhandled.
    for (const pending of [contacts, contactRequests]) pending.catch(() => {})
    const conversationList = await conversations
    // The three are taken in one turn, in this order: the screens draw the lists once.
    const [contactList, requestList] = await Promise.allSettled([contacts, contactRequests])
    vm.conversations = conversationList
    if (contactList.status === 'rejected') {
      const failure = contactList.reason
      if (failure?.code === 'unknown_event_type' || failure?.message === 'unknown event type') {
        throw new Error(outdatedServerText, { cause: failure })
      }
      throw failure
    }
    vm.contacts = contactList.value
    if (requestList.status === 'rejected') throw requestList.reason
    takeContactRequests(requestList.value)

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
