// Sending what the composer prepared: optimistic rows replaced by the server's
// copies or marked failed, files (one message for the text and its inline
// files, one more per file sent on its own), edits, voice notes, bot commands,
// and the request pass-throughs of the poll views and the console.

import { errorText } from '../connection/errors.js'

const requestPendingText = 'Запрос отправлен. Ожидайте подтверждения от контакта.'
const microphoneText = 'Разрешите доступ к микрофону и попробуйте ещё раз'
const voiceFailedText = 'Не удалось записать голосовое сообщение'
const pollRestrictedText = 'Владелец группы отключил создание опросов участниками'
const pollFailedText = 'Не удалось выполнить действие. Проверьте права, срок и состояние опроса.'
const octetStream = 'application/octet-stream'

const fileRow = (file, type = file.type) => ({
  file_name: file.name,
  mime_type: type || octetStream,
  size_bytes: file.size,
})

// Ids as the server gave them, or as text (a row kept without server data).
export const sameId = (a, b) =>
  a === b || (a !== undefined && a !== null && String(a) === String(b))

export function installSending(vm, ctx) {
  const { requests } = ctx
  const now = () => Date.now()

  // The stored message, or the row kept when the reply carries no data.
  function storedOrLocal(reply, unit, conversationId, fallbackId) {
    const data = reply?.data
    if (data && typeof data === 'object' && !Array.isArray(data)) return data
    return {
      id: reply?.id || fallbackId,
      conversation_id: conversationId,
      sender_id: vm.userId,
      body: unit.body,
      created_at: new Date().toISOString(),
    }
  }

  function withReceipts(message) {
    const { deliveredIds, readIds } = ctx.internal
    const read = Boolean(message.read) || readIds.has(message.id)
    return {
      ...message,
      delivered: Boolean(message.delivered) || deliveredIds.has(message.id) || read,
      read,
    }
  }

  // Puts the server's copy in the optimistic row's place. When the copy came
  // first as an event, the list keeps one row for it.
  function settleRow(rowId, message) {
    const list = vm.messages
    const at = list.findIndex((row) => row.id === rowId)
    if (at < 0) return false
    const echo = list.findIndex((row) => row !== list[at] && sameId(row.id, message.id))
    const merged = withReceipts(echo >= 0 ? { ...list[echo], ...message } : message)
    list.splice(at, 1, merged)
    if (echo >= 0) list.splice(echo, 1)
  }

  function appendUnlessShown(message) {
    if (!vm.messages.some((row) => sameId(row.id, message.id))) vm.messages.push(message)
  }

  function markFailed(rowId, text, withLine) {
    const at = vm.messages.findIndex((row) => row.id === rowId)
    if (at < 0) return
    const row = vm.messages[at]
    row.status = 'failed'
    row.failure_text = text
    if (!withLine) return
    vm.messages.splice(at + 1, 0, {
      id: `failure-${now()}`,
      conversation_id: row.conversation_id,
      sender_id: vm.userId,
      body: text,
      created_at: new Date().toISOString(),
      system_error: true,
    })
  }

  const settled = (message) => vm.setLastMessage?.(message)

  // Uploads the files of one unit in order; a file uploaded before is not sent again.
  async function uploadEntries(entries) {
    const ids = []
    for (const entry of entries) {
      if (entry.uploadedId === undefined) {
        const purpose = entry.separateMessage ? 'file' : undefined
        entry.uploadedId = await ctx.media.uploadFile(
          entry.file,
          entry.forceImage === true,
          purpose,
        )
      }
      ids.push(entry.uploadedId)
    }
    return ids
  }

  function unitsOf(text) {
    const files = [...vm.pendingFiles]
    const separate = files.filter((entry) => entry.separateMessage)
    const inline = files.filter((entry) => !entry.separateMessage)
    const units = []
    if (text || inline.length || !separate.length) {
      units.push({
        body: text,
        replyToId: vm.replyingMessage?.id ?? '',
        entries: inline,
        link: ctx.activeLink?.() ?? '',
        first: true,
      })
    }
    for (const entry of separate)
      units.push({ body: '', replyToId: '', entries: [entry], link: null })
    return units
  }

  function optimisticRow(open, units) {
    const [first] = units
    const row = {
      id: `pending-${now()}-${Math.random()}`,
      conversation_id: open.id,
      sender_id: vm.userId,
      body: first.body,
      created_at: new Date().toISOString(),
      status: 'sending',
    }
    if (first.entries.length) {
      const unlabelled = first.entries[0].separateMessage
      row.attachments = first.entries.map((entry) =>
        fileRow(entry.file, unlabelled ? octetStream : entry.file.type),
      )
    }
    const target = vm.replyingMessage
    if (first.first && target) {
      row.reply_to_id = target.id
      row.quote_author = vm.replyAuthor(target)
      row.quote_text = vm.replyPreview(target)
    }
    return row
  }

  async function saveEdit(text) {
    const message = vm.editingMessage
    vm.busy = true
    try {
      const reply = await requests.record('edit_message', {
        message_id: message.id,
        body: text,
        link_url: ctx.activeLink?.() ?? '',
      })
      const shown = vm.messages.find((row) => sameId(row.id, message.id)) ?? message
      shown.link_preview = reply?.link_preview ?? null
      shown.link_pending = reply?.link_pending ?? null
      ctx.applyReadyLink(shown)
      shown.body = text
      shown.edited_at = reply?.edited_at || new Date().toISOString()
      vm.editingMessage = null
      vm.draft = ''
    } catch (failure) {
      ctx.toast('error', errorText(failure))
    } finally {
      vm.busy = false
    }
  }

  async function send() {
    const text = String(vm.draft ?? '').trim()
    const open = vm.selected
    if (!open || !vm.canPost || (!text && !vm.pendingFiles.length) || vm.busy) return
    if (vm.editingMessage) return saveEdit(text)

    const units = unitsOf(text)
    const row = optimisticRow(open, units)
    const target = vm.replyingMessage
    vm.messages.push(row)
    vm.draft = ''
    vm.busy = true
    const version = ctx.versions.navigation
    const startedAt = now()
    // Files picked and a reply chosen while this send runs belong to the next one.
    const dropTarget = () => {
      if (vm.replyingMessage === target) vm.replyingMessage = null
    }
    try {
      for (const [index, unit] of units.entries()) {
        const ids = await uploadEntries(unit.entries)
        const reply = await requests.send('send_message', {
          conversation_id: open.id,
          body: unit.body,
          link_url: unit.link ?? undefined,
          reply_to_id: unit.replyToId,
          attachment_ids: ids,
        })
        const message = storedOrLocal(reply, unit, open.id, `local-${startedAt}-${index}`)
        if (message.request_pending) ctx.toast('warning', requestPendingText)
        if (index === 0) settleRow(row.id, message)
        else if (ctx.versions.navigation === version) appendUnlessShown(withReceipts(message))
        settled(message)
        // Delivered files leave the tray, so a retry after a later failure sends only the rest.
        vm.pendingFiles = vm.pendingFiles.filter((entry) => !unit.entries.includes(entry))
        if (unit.first) dropTarget()
      }
      dropTarget()
      if (ctx.versions.navigation === version) vm.scrollToBottom?.()
    } catch (failure) {
      const shown = errorText(failure)
      // Only a row still waiting is marked; a replaced one was sent.
      markFailed(row.id, shown, true)
      ctx.toast('error', shown)
    } finally {
      vm.busy = false
    }
  }

  function onComposerKeydown(event) {
    if (event?.key !== 'Enter' || event.shiftKey || event.isComposing || event.keyCode === 229)
      return
    event.preventDefault()
    return send()
  }

  function showVoiceError(error) {
    const name = error?.name
    if (name === 'NotAllowedError' || name === 'PermissionDeniedError') {
      ctx.toast('error', microphoneText)
      return
    }
    ctx.toast('error', errorText(error || voiceFailedText))
  }

  // `conversation`: the chat the recording started in (the open one by default),
  // so that a note recorded before the user switched chats still goes there.
  async function sendVoiceMessage(file, conversation = vm.selected) {
    const open = vm.selected
    const target = conversation ?? open
    const here = () => Boolean(vm.selected) && sameId(vm.selected.id, target?.id)
    if (!target || vm.busy || (sameId(open?.id, target.id) && !vm.canPost)) return
    const row = {
      id: `pending-${now()}-${Math.random()}`,
      conversation_id: target.id,
      sender_id: vm.userId,
      body: '',
      created_at: new Date().toISOString(),
      status: 'sending',
      attachments: [fileRow(file)],
    }
    if (here()) vm.messages.push(row)
    vm.busy = true
    try {
      const id = await ctx.media.uploadFile(file, false)
      const reply = await requests.send('send_message', {
        conversation_id: target.id,
        body: '',
        reply_to_id: '',
        attachment_ids: [id],
      })
      const message = storedOrLocal(reply, { body: '' }, target.id, `local-${now()}`)
      settleRow(row.id, message)
      settled(message)
      if (here()) vm.scrollToBottom?.()
    } catch (failure) {
      markFailed(row.id, errorText(failure), false)
      showVoiceError(failure)
    } finally {
      vm.busy = false
    }
  }

  async function sendText(conversation, text) {
    const version = ctx.versions.navigation
    vm.busy = true
    try {
      const reply = await requests.send('send_message', {
        conversation_id: conversation.id,
        body: text,
      })
      const data = reply?.data
      if (ctx.versions.navigation === version && data && typeof data === 'object') {
        if (!vm.messages.some((row) => sameId(row.id, data.id))) {
          vm.messages.push(data)
          vm.messages.sort((a, b) => Date.parse(a.created_at) - Date.parse(b.created_at))
          vm.scrollToBottom?.()
        }
      }
    } catch (failure) {
      ctx.toast('error', errorText(failure))
    } finally {
      vm.busy = false
    }
  }

  async function pollRequest(type, payload) {
    const version = ctx.versions.navigation
    try {
      const reply = await requests.send(type, payload)
      const data = reply?.data
      if (
        type === 'send_message' &&
        ctx.versions.navigation === version &&
        data?.id !== undefined
      ) {
        appendUnlessShown(data)
        settled(data)
        vm.scrollToBottom?.()
      }
      return data
    } catch (failure) {
      if (failure?.code === 'poll_restricted') ctx.toast('warning', pollRestrictedText)
      else if (type !== 'get_poll') ctx.toast('error', pollFailedText)
      throw failure
    }
  }

  async function adminRequest(payload) {
    const reply = await requests.send('admin', { admin: payload })
    return reply?.data
  }

  ctx.sendText = sendText
  Object.assign(vm, {
    send,
    onComposerKeydown,
    sendVoiceMessage,
    showVoiceError,
    pollRequest,
    adminRequest,
  })
}
