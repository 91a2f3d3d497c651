import { describe, expect, test } from 'vitest'
import { centredSquare } from './conversations.js'
import { freshServerEach, memoryClipboard, scriptedBox, until } from './testing.js'

const fresh = freshServerEach()
const signedInStore = fresh.signedIn
const framesOf = (type) => fresh.server.control.framesOf(type).map((entry) => entry.frame)
const entry = (vm, slug) => vm.conversations.find((c) => c.slug === slug)

async function opened(slug, box, account) {
  const made = await signedInStore({ messageBox: box, account })
  const record = entry(made.vm, slug)
  made.vm.selectSection(record.kind)
  await made.vm.selectConversation(record)
  fresh.server.control.clearLog()
  made.toasts.length = 0
  return made
}

describe('leaving or deleting', () => {
  test('a member leaving the open channel with a public name stays on it as a preview', async () => {
    const box = scriptedBox('confirm')
    const { vm, toasts } = await opened('news', box)
    const members = vm.selected.member_count
    await vm.leaveOrDeleteConversation()
    expect(box.asked[0]).toMatchObject({
      text: 'Отписаться от канала «Новости сервера»? Вы покинете чат и перестанете получать новые сообщения.',
      title: 'Отписаться',
      options: { confirmButtonText: 'Отписаться', cancelButtonText: 'Отмена' },
    })
    expect(framesOf('leave_conversation')[0]).toMatchObject({ mode: 'preview' })
    expect(vm.selected).toMatchObject({
      slug: 'news',
      joined: false,
      unread_count: 0,
      member_count: members - 1,
    })
    expect(entry(vm, 'news')).toBeUndefined()
    expect(vm.selections.channel).toBeNull()
    await until(() => framesOf('history').length, 4000, 'the history resync')
    expect(toasts).toEqual([])
  })

  test.each([
    [
      'a member leaving an open group without a public name',
      'news',
      { slug: '' },
      'leave_conversation',
    ],
    ['the owner deleting the open group', 'team', {}, 'delete_conversation'],
  ])('%s closes it', async (_, slug, change, type) => {
    const box = scriptedBox('confirm')
    const { vm } = await opened(slug, box)
    vm.selected = { ...vm.selected, ...change }
    await vm.leaveOrDeleteConversation()
    expect(framesOf(type)).toHaveLength(1)
    expect(vm.selected).toBeNull()
    expect(vm.messages).toEqual([])
    expect(entry(vm, slug)).toBeUndefined()
  })

  test('the owner is asked to delete for everyone and never leaves', async () => {
    const box = scriptedBox('confirm')
    const { vm } = await signedInStore({ messageBox: box })
    const team = entry(vm, 'team')
    await vm.leaveOrDeleteConversation(team)
    expect(box.asked[0]).toMatchObject({
      text: 'Удалить группу «Команда» и весь чат у всех участников?',
      title: 'Удалить',
      options: { confirmButtonText: 'Удалить для всех' },
    })
    expect(framesOf('leave_conversation')).toEqual([])
    expect(framesOf('delete_conversation')[0]).toMatchObject({
      conversation_id: team.id,
    })
  })

  test('a dismissed box sends nothing and says nothing', async () => {
    const { vm, toasts } = await opened('news', scriptedBox('cancel'))
    await vm.leaveOrDeleteConversation()
    expect(framesOf('leave_conversation')).toEqual([])
    expect(vm.selected.joined).not.toBe(false)
    expect(toasts).toEqual([])
  })

  test('a refusal of the server is shown', async () => {
    const { vm, toasts } = await opened('news', scriptedBox('confirm'))
    fresh.server.control.failNext('leave_conversation', 'could_not_leave_channel_or_group')
    await vm.leaveOrDeleteConversation()
    expect(toasts).toHaveLength(1)
    expect(toasts[0].type).toBe('error')
    expect(entry(vm, 'news')).toBeDefined()
  })
})

// The demo user is not in the "tea" group: the directory offers it as a preview.
const preview = (slug) => {
  const [id, found] = [...fresh.server.state.world.conversations].find(([, c]) => c.slug === slug)
  return { id, kind: found.kind, name: found.name, slug, joined: false }
}

test('joining a previewed group makes it the open, remembered member view', async () => {
  const { vm } = await signedInStore()
  vm.section = 'group'
  const tea = preview('tea')
  vm.selected = { ...tea }
  vm.directoryConversations = [tea]
  await vm.joinChannelGroup(vm.selected)
  expect(framesOf('join_conversation')[0]).toMatchObject({ name: 'tea' })
  expect(vm.selected).toMatchObject({ slug: 'tea', joined: true })
  expect(vm.selections.group).toBe(vm.selected)
  expect(vm.directoryConversations).toEqual([])
  expect(entry(vm, 'tea')).toBeDefined()
  expect(vm.joining).toBe(false)
})

describe('creating and adding', () => {
  test('a new group is created with the trimmed name and opened', async () => {
    const box = scriptedBox('  Книжный клуб ')
    const { vm } = await signedInStore({ messageBox: box })
    vm.selectSection('group')
    await vm.createConversation()
    const [asked] = box.asked
    expect(asked).toMatchObject({ text: 'Название группы', title: 'Создать группу' })
    expect(asked.options).toMatchObject({ confirmButtonText: 'Создать', inputValue: '' })
    expect(asked.options.inputValidator('   ')).toBe('Введите название')
    expect(asked.options.inputValidator('Клуб')).toBe(true)
    expect(framesOf('create_conversation')[0]).toMatchObject({
      kind: 'group',
      name: 'Книжный клуб',
    })
    expect(vm.selected).toMatchObject({ name: 'Книжный клуб', kind: 'group' })
    expect(vm.conversations.some((c) => c.id === vm.selected.id)).toBe(true)
  })

  test('in the contacts section the prompt adds a contact by e-mail', async () => {
    const box = scriptedBox(' vera@quillet.local ')
    const { vm } = await signedInStore({ messageBox: box })
    expect(vm.contacts.some((c) => c.email === 'vera@quillet.local')).toBe(false)
    vm.selectSection('contacts')
    await vm.createConversation()
    expect(box.asked[0]).toMatchObject({
      title: 'Добавить контакт',
      text: 'Электронная почта пользователя',
    })
    expect(framesOf('add_contact')[0]).toMatchObject({ email: 'vera@quillet.local' })
    expect(vm.contacts.some((c) => c.email === 'vera@quillet.local')).toBe(true)
  })

  test('a member is added by e-mail; an unknown one is shown as an error', async () => {
    const box = scriptedBox('vera@quillet.local', 'nobody@quillet.local', 'cancel')
    const { vm, toasts } = await opened('team', box)
    await expect(vm.addMember()).resolves.toBe(true)
    expect(framesOf('add_member')[0]).toMatchObject({
      conversation_id: vm.selected.id,
      email: 'vera@quillet.local',
    })
    expect(toasts).toEqual([{ type: 'success', text: 'Участник добавлен' }])
    await expect(vm.addMember()).resolves.toBeUndefined()
    expect(toasts[1].type).toBe('error')
    await expect(vm.addMember()).resolves.toBeUndefined()
    expect(toasts).toHaveLength(2)
  })
})

test('notifications of a group are switched off and on again, as the server keeps them', async () => {
  const { vm } = await signedInStore()
  const team = entry(vm, 'team')
  await vm.togglePushMute(team)
  expect(framesOf('mute_conversation')).toHaveLength(1)
  expect(vm.pushMuted(team.id)).toBe(true)
  await vm.loadConversations()
  expect(vm.pushMuted(team.id)).toBe(true)
  await vm.togglePushMute(entry(vm, 'team'))
  expect(framesOf('unmute_conversation')).toHaveLength(1)
  expect(vm.pushMuted(team.id)).toBe(false)
})

test('the members poll rule flips the way the server reports it', async () => {
  const box = scriptedBox('confirm', 'confirm')
  const { vm, toasts } = await signedInStore({ messageBox: box })
  const team = entry(vm, 'team')
  await vm.configurePolls(team.id)
  await vm.configurePolls(team.id)
  const verbs = box.asked.map((asked) => asked.options.confirmButtonText)
  expect(verbs).toEqual(['Запретить', 'Разрешить'])
  expect(box.asked[0].text).toBe(
    'Запретить участникам создавать опросы? Голосовать по-прежнему смогут все.',
  )
  const modes = framesOf('poll_policy').map((frame) => frame.mode)
  expect(modes).toEqual([undefined, 'restrict', undefined, 'allow'])
  expect(toasts.filter((t) => t.text === 'Настройка сохранена')).toHaveLength(2)
})

describe('share links', () => {
  const location = {
    hostname: '127.0.0.1',
    search: '',
    origin: 'http://chat.test',
    pathname: '/app/',
  }

  test.each([
    ['a channel with a public name', (vm) => entry(vm, 'news'), 'http://chat.test/app/?join=news'],
    [
      'a direct chat',
      (vm) => ({
        id: 1,
        kind: 'direct',
        contact_id: vm.contacts.find((c) => c.email === 'anna@quillet.local').id,
      }),
      'http://chat.test/app/?user=anna%40quillet.local',
    ],
    ['a group without a public name', (vm) => ({ ...entry(vm, 'team'), slug: '' }), ''],
    ['nothing open', () => null, ''],
  ])('%s', async (_, open, link) => {
    const { vm } = await signedInStore({ location })
    vm.selected = open(vm)
    expect(vm.detailsLink).toBe(link)
  })

  test('copying writes the join link; a refused clipboard is reported', async () => {
    const clipboard = memoryClipboard()
    const { vm, toasts } = await signedInStore({ location, clipboard })
    await vm.copyChannelGroupLink(entry(vm, 'news'))
    expect(clipboard.text).toBe('http://chat.test/app/?join=news')
    clipboard.fail = true
    await vm.copyChannelGroupLink(entry(vm, 'news'))
    expect(toasts.slice(-2)).toEqual([
      { type: 'success', text: 'Ссылка скопирована' },
      { type: 'error', text: 'Не удалось скопировать ссылку' },
    ])
  })
})

test.each([
  [400, 300, { x: 50, y: 0, side: 300 }],
  [300, 500, { x: 0, y: 100, side: 300 }],
  [96, 96, { x: 0, y: 0, side: 96 }],
])('the picture of %i × %i is cut to its centred square', (width, height, square) => {
  expect(centredSquare(width, height)).toEqual(square)
})

test('a rename goes to the server; the list follows its change notice', async () => {
  const box = scriptedBox('  Команда проекта ', 'cancel')
  const { vm } = await opened('team', box)
  await vm.renameConversation()
  expect(box.asked[0]).toMatchObject({
    text: 'Новое название',
    title: 'Изменить название',
    options: { inputValue: 'Команда', confirmButtonText: 'Сохранить' },
  })
  expect(framesOf('rename_conversation')[0]).toMatchObject({ name: 'Команда проекта' })
  await until(() => entry(vm, 'team')?.name === 'Команда проекта', 4000, 'the renamed list')
  await vm.renameConversation()
  expect(framesOf('rename_conversation')).toHaveLength(1)
})

test('a new picture is sent as the square the page drew', async () => {
  const drawn = 'data:image/png;base64,AAAA'
  const { vm, toasts } = await signedInStore({ squareAvatar: async () => drawn })
  const team = entry(vm, 'team')
  vm.selectSection('group')
  await vm.selectConversation(team)
  await vm.changeConversationAvatar(new Blob(['picture'], { type: 'image/jpeg' }))
  expect(framesOf('set_conversation_avatar')[0]).toMatchObject({
    conversation_id: team.id,
    body: drawn,
  })
  expect(toasts).toEqual([])
})

test('marking a group read sends its last message; a preview is left alone', async () => {
  const { vm, toasts } = await signedInStore()
  const team = entry(vm, 'team')
  team.unread_count = 4
  await vm.markConversationRead(team)
  expect(framesOf('mark_read')).toEqual([
    expect.objectContaining({ conversation_id: team.id, read_message_id: team.last_message.id }),
  ])
  expect(team).toMatchObject({ unread_count: 0, read_message_id: team.last_message.id })
  expect(toasts).toEqual([{ type: 'success', text: 'Чат отмечен прочитанным' }])
  await vm.markConversationRead(preview('tea'))
  expect(framesOf('mark_read')).toHaveLength(1)
})
