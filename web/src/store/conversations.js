// Groups and channels: creating, joining, leaving or deleting, members, name and
// picture, share links, notifications and the members' poll rule.

import { computed } from 'vue'
import { errorText } from '../connection/errors.js'
import { asking } from './asking.js'

const AVATAR_EDGE = 96

const kindWords = {
  channel: { one: 'канал', of: 'канала' },
  group: { one: 'группу', of: 'группы' },
}

// The centred square of a picture whose side is the smaller dimension.
export function centredSquare(width, height) {
  const side = Math.min(width, height)
  return { x: (width - side) / 2, y: (height - side) / 2, side }
}

async function squareAvatar(file) {
  const bitmap = await createImageBitmap(file)
  const { x, y, side } = centredSquare(bitmap.width, bitmap.height)
  const canvas = document.createElement('canvas')
  canvas.width = AVATAR_EDGE
  canvas.height = AVATAR_EDGE
  canvas.getContext('2d').drawImage(bitmap, x, y, side, side, 0, 0, AVATAR_EDGE, AVATAR_EDGE)
  bitmap.close?.()
  return canvas.toDataURL('image/png')
}

export function installConversations(vm, ctx) {
  const { requests } = ctx
  const ask = asking(ctx.messageBox)
  const fail = (failure) => ctx.toast('error', errorText(failure))
  const pageAddress = () => `${ctx.location.origin ?? ''}${ctx.location.pathname ?? ''}`
  const joinLink = (slug) => `${pageAddress()}?join=${encodeURIComponent(slug)}`
  const isOpen = (record) => Boolean(record) && vm.selected?.id === record.id
  const forget = (kind, id) => {
    if (kind in vm.selections && vm.selections[kind]?.id === id)
      vm.selections = { ...vm.selections, [kind]: null }
  }

  async function leaveOrDeleteConversation(record = vm.selected) {
    if (!record || !(record.kind in kindWords)) return
    const words = kindWords[record.kind]
    const owner = record.owner_id === vm.userId
    const open = isOpen(record)
    try {
      if (owner) {
        const text = `Удалить ${words.one} «${record.name}» и весь чат у всех участников?`
        if (!(await ask.confirm(text, 'Удалить', 'Удалить для всех'))) return
        await requests.send('delete_conversation', { conversation_id: record.id })
      } else {
        const text = `Отписаться от ${words.of} «${record.name}»? Вы покинете чат и перестанете получать новые сообщения.`
        if (!(await ask.confirm(text, 'Отписаться', 'Отписаться'))) return
        await requests.send('leave_conversation', {
          conversation_id: record.id,
          mode: open ? 'preview' : 'leave',
        })
      }
      vm.conversations = vm.conversations.filter((entry) => entry.id !== record.id)
      forget(record.kind, record.id)
      if (open && isOpen(record)) {
        if (!owner && record.slug) {
          vm.selected = {
            ...vm.selected,
            joined: false,
            unread_count: 0,
            member_count: Math.max(0, (Number(vm.selected.member_count) || 0) - 1),
          }
          vm.resyncHistory(true)
          vm.cancelMessageAction()
          vm.detailsOpen = false
        } else {
          vm.selected = null
          vm.messages = []
        }
      }
      await vm.loadConversations()
    } catch (failure) {
      fail(failure)
    }
  }

  async function joinChannelGroup(record) {
    if (vm.joining || !record?.slug) return
    vm.joining = true
    try {
      const joined = await requests.record('join_conversation', { name: record.slug })
      if (joined && vm.selected?.id === joined.id) {
        Object.assign(vm.selected, joined)
        if (joined.kind in vm.selections)
          vm.selections = { ...vm.selections, [joined.kind]: vm.selected }
        vm.resyncHistory(true)
      }
      const id = joined?.id ?? record.id
      vm.directoryConversations = vm.directoryConversations.filter((entry) => entry.id !== id)
      await vm.loadConversations()
    } catch (failure) {
      fail(failure)
    } finally {
      vm.joining = false
    }
  }

  async function createConversation() {
    const section = vm.section
    try {
      if (section === 'contacts') {
        const email = await ask.prompt(
          'Электронная почта пользователя',
          'Добавить контакт',
          'Добавить',
        )
        if (email === null) return
        await requests.send('add_contact', { email })
        await vm.loadConversations()
        return
      }
      if (!(section in kindWords)) return
      const channel = section === 'channel'
      const name = await ask.prompt(
        channel ? 'Название канала' : 'Название группы',
        channel ? 'Создать канал' : 'Создать группу',
        'Создать',
        { blank: 'Введите название' },
      )
      if (name === null) return
      const created = await requests.record('create_conversation', { kind: section, name })
      await vm.loadConversations()
      const entry = vm.conversations.find((item) => item.id === created?.id) ?? created
      if (entry && vm.section === section) await vm.openItem(entry)
    } catch (failure) {
      fail(failure)
    }
  }

  async function addMember(record = vm.selected) {
    if (!record) return undefined
    try {
      const email = await ask.prompt(
        'Введите электронную почту пользователя или @тег бота',
        'Добавить участника',
        'Добавить',
        { blank: 'Введите почту или @тег' },
      )
      if (email === null) return undefined
      await requests.send('add_member', { conversation_id: record.id, email })
      ctx.toast('success', 'Участник добавлен')
      return true
    } catch (failure) {
      fail(failure)
      return undefined
    }
  }

  // The lists follow the server's "conversations_changed"; nothing is renamed here.
  async function renameConversation(record = vm.selected) {
    if (!record) return
    try {
      const name = await ask.prompt('Новое название', 'Изменить название', 'Сохранить', {
        value: record.name ?? '',
        blank: 'Введите название',
      })
      if (name === null) return
      await requests.send('rename_conversation', { conversation_id: record.id, name })
    } catch (failure) {
      fail(failure)
    }
  }

  async function changeConversationAvatar(file) {
    const open = vm.selected
    if (!open || !file) return
    try {
      const body = await (ctx.squareAvatar ?? squareAvatar)(file)
      await requests.send('set_conversation_avatar', { conversation_id: open.id, body })
    } catch (failure) {
      fail(failure)
    }
  }

  async function writeClipboard(text) {
    if (!ctx.clipboard?.writeText) throw new Error('no clipboard')
    await ctx.clipboard.writeText(text)
  }

  async function copyChannelGroupLink(record = vm.selected) {
    if (!record?.slug) return
    try {
      await writeClipboard(joinLink(record.slug))
      ctx.toast('success', 'Ссылка скопирована')
    } catch {
      ctx.toast('error', 'Не удалось скопировать ссылку')
    }
  }

  const detailsLink = computed(() => {
    const bot = vm.selectedBot?.tag
    if (bot) return bot
    const open = vm.selected
    if (!open) return ''
    if (open.kind === 'direct') {
      const email =
        vm.contacts.find((contact) => contact.id === open.contact_id)?.email ?? open.email
      return email ? `${pageAddress()}?user=${encodeURIComponent(email)}` : ''
    }
    return open.slug ? joinLink(open.slug) : ''
  })

  async function copyDetailsLink() {
    const link = detailsLink.value
    if (!link) return
    const tag = Boolean(vm.selectedBot?.tag)
    try {
      await writeClipboard(link)
      ctx.toast('success', tag ? 'Тег скопирован' : 'Ссылка скопирована')
    } catch {
      ctx.toast('error', tag ? 'Не удалось скопировать тег' : 'Не удалось скопировать ссылку')
    }
  }

  async function togglePushMute(record) {
    if (!record) return
    const muted = !vm.pushMuted(record.id)
    try {
      await requests.send(muted ? 'mute_conversation' : 'unmute_conversation', {
        conversation_id: record.id,
      })
      const entry = vm.conversations.find((item) => item.id === record.id)
      if (entry) entry.push_muted = muted
    } catch {
      ctx.toast('error', 'Не удалось изменить настройку уведомлений')
    }
  }

  // `pollRequest` shows request failures itself.
  async function configurePolls(conversationId) {
    try {
      const rule = await vm.pollRequest('poll_policy', { conversation_id: conversationId })
      const allowed = Boolean(rule?.allowed)
      const verb = allowed ? 'Запретить' : 'Разрешить'
      const text = `${verb} участникам создавать опросы? Голосовать по-прежнему смогут все.`
      if (!(await ask.confirm(text, 'Опросы участников', verb))) return
      await vm.pollRequest('poll_policy', {
        conversation_id: conversationId,
        mode: allowed ? 'restrict' : 'allow',
      })
      ctx.toast('success', 'Настройка сохранена')
    } catch {
      // already shown
    }
  }

  Object.assign(vm, {
    leaveOrDeleteConversation,
    joinChannelGroup,
    createConversation,
    addMember,
    renameConversation,
    changeConversationAvatar,
    copyChannelGroupLink,
    copyDetailsLink,
    detailsLink,
    togglePushMute,
    configurePolls,
  })
}
