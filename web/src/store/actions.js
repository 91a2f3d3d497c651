// What a message's menu, the pinned bar and the reaction chips do: pin changes,
// jumping to pins, copy, reply, edit, forward, delete and reactions.

import { nextTick } from 'vue'
import { errorText } from '../connection/errors.js'
import { composerTextarea } from './draft.js'
import { ROW_PREFIX } from './reading.js'
import { sameId } from './sending.js'

const pinsTitle = 'Закреплённые сообщения'
const pinsFailedText = 'Не удалось изменить закрепления'

// Pin actions: the request, its mode and the question asked first (if any).
export const pinActions = {
  pinPersonal: { request: 'pin_message', mode: 'personal' },
  pinShared: { request: 'pin_message', mode: 'shared' },
  unpinPersonal: { request: 'unpin_message', mode: 'personal' },
  unpinShared: {
    request: 'unpin_message',
    mode: 'shared',
    ask: 'Открепить сообщение у всех участников?',
  },
  hidePin: { request: 'unpin_message', mode: 'hide' },
  clearPersonal: {
    request: 'unpin_all',
    mode: 'personal',
    ask: 'Снять все ваши личные закрепления?',
  },
  clearShared: {
    request: 'unpin_all',
    mode: 'shared',
    ask: 'Открепить все общие сообщения у всех участников?',
  },
  clearBoth: {
    request: 'unpin_all',
    mode: 'both',
    ask: 'Снять все ваши личные и все общие закрепления?',
  },
  hideAll: {
    request: 'unpin_all',
    mode: 'hide',
    ask: 'Скрыть все общие закрепления только у вас?',
  },
}

const deleteBox = {
  text: 'Удалить только у вас или у всех участников?',
  title: 'Удалить сообщение',
  options: {
    type: 'warning',
    confirmButtonText: 'У всех',
    cancelButtonText: 'Только у меня',
    // The cancel button is an answer ("me"); closing the box is not.
    distinguishCancelAndClose: true,
  },
}

export function installActions(vm, ctx) {
  const { requests, internal, versions } = ctx
  const showError = (failure) => ctx.toast('error', errorText(failure))
  const isShown = (id) => vm.messages.some((message) => sameId(message.id, id))

  // Pages back while `alive` holds and `found` does not, until the history ends
  // or a page brings nothing new.
  async function pageBackUntil(found, alive) {
    while (alive() && !found() && vm.hasOlder) {
      const first = vm.messages[0]?.id
      await vm.loadOlder()
      if (vm.messages[0]?.id === first) return
    }
  }

  // Without a pin, the first click on the bar jumps to the shown pin and every
  // further click moves on to the next one.
  async function navigatePin(pin, targetId) {
    if (!vm.pins.length || vm.historyLoading || vm.loadingOlder) return
    if (pin)
      vm.pinIndex = Math.max(
        vm.pins.findIndex((entry) => sameId(entry.id, pin.id)),
        0,
      )
    else if (vm.pinned && sameId(vm.pinned.id, internal.lastJumpedPinId))
      vm.pinIndex = (vm.pinIndex + 1) % vm.pins.length
    const shown = vm.pinned
    internal.lastJumpedPinId = shown?.id ?? ''
    vm.pinsOpen = false
    await nextTick()
    if (!shown || vm.historyLoading) return
    const target = targetId ?? shown.id
    const stillShown = () => sameId(vm.pinned?.id, shown.id)
    const inPage = () => Boolean(ctx.reading.rowById(ROW_PREFIX + target))
    await pageBackUntil(inPage, stillShown)
    if (stillShown()) vm.jumpToMessage(target)
  }

  async function changePins(action, message) {
    const chat = vm.pinChat
    const { request, mode, ask } = pinActions[action]
    if (chat === null) return
    if (ask) {
      try {
        await ctx.confirm(ask, pinsTitle, {
          confirmButtonText: 'Подтвердить',
          cancelButtonText: 'Отмена',
        })
      } catch {
        return
      }
      if (vm.pinChat !== chat) return
    }
    try {
      await requests.send(request, { conversation_id: chat, message_id: message?.id, mode })
      if (vm.pinChat === chat) await vm.loadPins()
    } catch {
      ctx.toast('error', pinsFailedText)
    }
  }

  async function copyText(message) {
    try {
      await ctx.clipboard.writeText(String(message.body ?? ''))
      ctx.toast('success', 'Текст скопирован')
    } catch {
      ctx.toast('error', 'Не удалось скопировать текст')
    }
  }

  function focusComposer() {
    nextTick(() => composerTextarea(vm.composer)?.focus?.())
  }

  async function deleteMessage(message) {
    let mode = 'me'
    if (sameId(message.sender_id, vm.userId)) {
      try {
        await ctx.confirm(deleteBox.text, deleteBox.title, deleteBox.options)
        mode = 'everyone'
      } catch (answer) {
        if (answer !== 'cancel') return
      }
    }
    try {
      await requests.send('delete_message', { message_id: message.id, mode })
      vm.messages = vm.messages.filter((shown) => !sameId(shown.id, message.id))
    } catch (failure) {
      showError(failure)
    }
  }

  const otherActions = {
    copy: copyText,
    reply(message) {
      vm.replyingMessage = message
      vm.editingMessage = null
      focusComposer()
    },
    edit(message) {
      vm.editingMessage = message
      vm.replyingMessage = null
      vm.draft = message.body ?? ''
      // The card of a link already in the text is not added again by editing.
      if (!message.link_preview && !message.link_pending) vm.dismissLink()
      focusComposer()
    },
    forward(message) {
      vm.forwardMessageId = message.id
    },
    delete: deleteMessage,
  }

  function handleMessageAction(action, message) {
    if (action in pinActions) return changePins(action, message)
    if (!message) return undefined
    return otherActions[action]?.(message)
  }

  // Opens the contact's chat unless it is open, then pages back to the copy and flashes it.
  async function showForwarded(contact, copy) {
    const chat = copy.conversation_id
    if (!sameId(vm.selected?.id, chat) || vm.section !== 'contacts') {
      vm.member = null
      vm.section = 'contacts'
      vm.searchQuery = ''
      await vm.selectConversation({
        ...contact,
        id: chat,
        kind: 'direct',
        contact_id: contact.id,
      })
    } else if (!isShown(copy.id)) {
      vm.registerSender?.(copy)
      vm.messages.push(copy)
    }
    if (!sameId(vm.selected?.id, chat)) return
    const v = versions.navigation
    const alive = () => versions.navigation === v
    await nextTick()
    await new Promise((resolve) => ctx.reading.nextFrame(resolve))
    await pageBackUntil(() => isShown(copy.id), alive)
    if (alive()) vm.jumpToMessage(copy.id)
  }

  async function forwardTo(contact) {
    const id = vm.forwardMessageId
    if (id === null || id === undefined || !contact) return
    try {
      const copy = await requests.record('forward_message', {
        message_id: id,
        target_id: contact.id,
      })
      if (vm.forwardMessageId !== id) return
      vm.forwardMessageId = null
      ctx.toast('success', `Переслано: ${contact.name || contact.email}`)
      if (copy) await showForwarded(contact, copy)
    } catch (failure) {
      showError(failure)
    }
  }

  async function toggleMessageReaction(message, emoji) {
    try {
      const reply = await requests.record('toggle_message_reaction', {
        message_id: message.id,
        emoji,
      })
      const open = vm.selected
      const here =
        sameId(reply?.conversation_id, open?.id) || open?.kind === 'feed' || open?.kind === 'tag'
      const shown = here && vm.messages.find((entry) => sameId(entry.id, message.id))
      if (shown) shown.reactions = reply?.reactions ?? []
    } catch (failure) {
      showError(failure)
    }
  }

  Object.assign(vm, { handleMessageAction, navigatePin, forwardTo, toggleMessageReaction })
}
