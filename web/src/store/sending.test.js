import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest'
import {
  addContacts,
  createConversation,
  directBetween,
} from '../../../testing/chat-server/src/world.js'
import { createConnection } from '../connection/testing.js'
import { createStore, demoAccounts, memoryStorage, startChatServer, until } from './testing.js'

const { demo } = demoAccounts()
let server, direct, group

// While `shortWaits` is on, requests give up after 300 ms instead of 15 s, so
// that a time-out fits a test (sign-in keeps its full time under load).
let shortWaits = false
const quickConnection = () =>
  createConnection({ setTimeout: (fn, ms) => setTimeout(fn, shortWaits ? Math.min(ms, 300) : ms) })

async function signedInStore(options = {}) {
  const made = createStore({ connection: quickConnection(), ...options })
  const { vm } = made
  vm.endpoint = server.wsUrl
  vm.email = demo.email
  vm.password = demo.password
  await vm.connect()
  expect(await vm.authenticate('login')).toBe(true)
  vm.section = 'contacts'
  vm.selected = vm.conversations.find((entry) => entry.id === direct.id)
  vm.messages = []
  return made
}

const file = (name, text = 'содержимое', type = 'text/plain') => new File([text], name, { type })
const sent = () => server.control.framesOf('send_message').map((entry) => entry.frame)
const uploads = () => server.control.http.filter((entry) => entry.path === '/media/upload')

beforeAll(async () => {
  server = await startChatServer()
  const { state } = server
  addContacts(state, state.demo.demo.id, state.demo.admin.id)
  direct = directBetween(state, state.demo.demo.id, state.demo.admin.id)
  group = createConversation(state, {
    kind: 'group',
    name: 'Команда',
    ownerId: state.demo.admin.id,
    members: [state.demo.demo.id],
  })
})
afterAll(() => server?.close())
beforeEach(() => {
  shortWaits = false
  server.control.reset()
  server.control.clearLog()
})

describe('optimistic send', () => {
  test('the row shows at once and the server copy replaces it', async () => {
    const { vm } = await signedInStore()
    vm.draft = '  **Привет**, мир  '
    const done = vm.send()
    expect(vm.messages).toHaveLength(1)
    const [row] = vm.messages
    expect(row).toMatchObject({ body: '**Привет**, мир', status: 'sending', sender_id: vm.userId })
    expect(row.id).toMatch(/^pending-\d+-0\.\d+$/)
    expect(vm.draft).toBe('')
    expect(vm.busy).toBe(true)
    await done
    expect(vm.busy).toBe(false)
    expect(vm.messages).toHaveLength(1)
    expect(vm.messages[0].status).toBeUndefined()
    expect(typeof vm.messages[0].id).toBe('number')
    expect(sent()[0]).toMatchObject({
      conversation_id: direct.id,
      body: '**Привет**, мир',
      link_url: '',
      reply_to_id: '',
      attachment_ids: [],
    })
  })

  test.each([
    [
      'an error code',
      (c) => c.failNext('send_message', 'message_storage_failed'),
      'Не удалось сохранить сообщение',
    ],
    [
      'a time-out',
      (c) => {
        shortWaits = true
        c.swallowNext('send_message')
      },
      'Истекло время ожидания ответа',
    ],
    [
      'an unknown code',
      (c) => c.failNext('send_message', 'disk_on_fire'),
      'Не удалось выполнить запрос. Попробуйте ещё раз',
    ],
    [
      // The stand-in server refuses a file without a name.
      'an upload the server refuses',
      () => {},
      'Не удалось выполнить запрос. Попробуйте ещё раз',
      '',
      0,
    ],
    [
      "a proxy's page as the upload reply",
      (c) => c.breakNextHttp('POST', '/media/upload', { type: 'text/html', body: '<h1>OK</h1>' }),
      'Не удалось загрузить файл',
      undefined,
      0,
    ],
    [
      'an upload reply without an id',
      (c) =>
        c.breakNextHttp('POST', '/media/upload', { type: 'application/json', body: '{"url":""}' }),
      'Не удалось загрузить файл',
      undefined,
      0,
    ],
    [
      'an upload whose connection drops',
      (c) => c.breakNextHttp('POST', '/media/upload', { drop: true }),
      'Не удалось загрузить файл',
      undefined,
      0,
    ],
    [
      'an upload reply cut off',
      (c) => c.breakNextHttp('POST', '/media/upload', { cut: true }),
      'Не удалось загрузить файл',
      undefined,
      0,
    ],
  ])(
    '%s marks the row failed and adds the failure line',
    async (_, script, text, name, sends = 1) => {
      const { vm, toasts } = await signedInStore()
      script(server.control)
      const picked = file(name ?? 'заметки.txt')
      vm.pendingFiles.push({ file: picked, forceImage: false, separateMessage: false })
      vm.draft = 'не дойдёт'
      await vm.send()
      expect(vm.messages.map((row) => [row.status, row.failure_text, row.system_error])).toEqual([
        ['failed', text, undefined],
        [undefined, undefined, true],
      ])
      expect(vm.messages[1]).toMatchObject({
        body: text,
        id: expect.stringMatching(/^failure-\d+$/),
      })
      expect(toasts.at(-1)).toEqual({ type: 'error', text })
      // The row keeps its text and file; the file waits in the tray for a retry.
      expect(vm.messages[0]).toMatchObject({
        body: 'не дойдёт',
        attachments: [{ file_name: picked.name }],
      })
      expect(vm.pendingFiles.map((entry) => entry.file)).toEqual([picked])
      expect(sent()).toHaveLength(sends)
      expect(vm.draft).toBe('')
      expect(vm.busy).toBe(false)
    },
  )

  test('a socket dropped while sending fails the row as a network loss', async () => {
    const { vm } = await signedInStore()
    server.control.hold('send_message')
    vm.draft = 'в пути'
    const done = vm.send()
    await server.control.waitForHeld('send_message', 1)
    server.control.dropSockets(vm.userId, 'terminate')
    await done
    expect(vm.messages[0]).toMatchObject({ status: 'failed', failure_text: 'Нет соединения' })
    vm.resetSession()
  })

  test('the server copy arriving as an event before the reply leaves one row', async () => {
    const { vm } = await signedInStore()
    server.control.hold('send_message')
    vm.draft = 'эхо'
    const done = vm.send()
    const [reply] = await server.control.waitForHeld('send_message', 1)
    // A server that also tells the sending connection: its copy comes first.
    server.control.push(vm.userId, 'message', reply.data)
    await until(() => vm.messages.length === 2, 2000, 'the echo')
    server.control.release('send_message')
    await done
    expect(vm.messages).toHaveLength(1)
    expect(vm.messages[0]).toMatchObject({ body: 'эхо', delivered: false, read: false })
    expect(typeof vm.messages[0].id).toBe('number')
  })

  test('a receipt that comes before the reply is on the row at once', async () => {
    const { vm } = await signedInStore()
    server.control.hold('send_message')
    vm.draft = 'быстро прочитали'
    const done = vm.send()
    const [reply] = await server.control.waitForHeld('send_message', 1)
    server.control.push(vm.userId, 'message_read', { message_id: reply.data.id })
    server.control.release('send_message')
    await done
    expect(vm.messages[0]).toMatchObject({ id: reply.data.id, delivered: true, read: true })
  })

  test('a reply carries the target and its quote; the target is cleared after', async () => {
    const { vm } = await signedInStore()
    vm.draft = 'первое'
    await vm.send()
    const target = vm.messages[0]
    vm.replyingMessage = target
    vm.draft = 'ответ'
    const done = vm.send()
    expect(vm.messages[1]).toMatchObject({ reply_to_id: target.id, quote_text: 'первое' })
    await done
    expect(sent()[1].reply_to_id).toBe(target.id)
    expect(vm.messages[1].quote_text).toBe('первое')
    expect(vm.replyingMessage).toBe(null)
  })
})

describe('files', () => {
  test('text with two separate files sends three messages, each file with purpose "file"', async () => {
    const { vm, connection } = await signedInStore()
    vm.pendingFiles.push(
      {
        file: file('Отчёт за май.pdf', '%PDF', 'application/pdf'),
        forceImage: false,
        separateMessage: true,
      },
      { file: file('без типа', 'x', ''), forceImage: false, separateMessage: true },
    )
    vm.draft = 'вот файлы'
    await vm.send()
    expect(
      sent().map((frame) => [frame.body, frame.attachment_ids.length, 'link_url' in frame]),
    ).toEqual([
      ['вот файлы', 0, true],
      ['', 1, false],
      ['', 1, false],
    ])
    const [first, second] = uploads()
    expect(first.query).toEqual({ purpose: 'file' })
    expect(first.headers.authorization).toBe(`Bearer ${connection.token}`)
    expect(first.headers['x-file-name-base64']).toBe(
      Buffer.from('Отчёт за май.pdf').toString('base64'),
    )
    expect(first.headers['content-type']).toBe('application/pdf')
    expect(second.headers['content-type']).toBe('application/octet-stream')
    const stored = [...server.state.uploads.values()].at(-2)
    expect(stored.name).toBe('Отчёт за май.pdf')
    expect(vm.messages.map((row) => row.attachments?.[0]?.file_name ?? row.body)).toEqual([
      'вот файлы',
      'Отчёт за май.pdf',
      'без типа',
    ])
    expect(vm.pendingFiles).toEqual([])
  })

  test('separate files without text: the row shows the first file as octet-stream', async () => {
    const { vm } = await signedInStore()
    vm.pendingFiles.push(
      { file: file('a.txt'), forceImage: false, separateMessage: true },
      { file: file('b.txt'), forceImage: false, separateMessage: true },
    )
    server.control.hold('send_message')
    const done = vm.send()
    await server.control.waitForHeld('send_message', 1)
    expect(vm.messages[0].attachments).toEqual([
      { file_name: 'a.txt', mime_type: 'application/octet-stream', size_bytes: 20 },
    ])
    server.control.release('send_message')
    await until(() => sent().length === 2)
    await done
    expect(uploads().map((entry) => entry.query.purpose)).toEqual(['file', 'file'])
  })

  test('a retry after a failed send does not upload delivered files again', async () => {
    const { vm } = await signedInStore()
    vm.pendingFiles.push(
      { file: file('inline.txt'), forceImage: false, separateMessage: false },
      { file: file('отдельно.txt'), forceImage: false, separateMessage: true },
      // An empty name is refused by the server: the last unit fails.
      { file: file(''), forceImage: false, separateMessage: true },
    )
    vm.draft = 'с файлами'
    server.control.failNext('send_message', 'message_storage_failed')
    await vm.send()
    expect(vm.messages[0].status).toBe('failed')
    expect(uploads()).toHaveLength(1)

    await vm.send()
    expect(uploads()).toHaveLength(3) // the inline file was not sent again
    expect(sent().map((frame) => frame.body)).toEqual(['с файлами', '', ''])
    expect(vm.pendingFiles.map((entry) => entry.file.name)).toEqual([''])

    await vm.send()
    expect(uploads()).toHaveLength(4) // only the refused file, again
    expect(sent()).toHaveLength(3)
  })

  test('an upload that stalls ends the send after the idle limit; the next send goes through', async () => {
    const uploadIdle = 400
    const signals = []
    const watchedFetch = (address, init) => {
      signals.push(init?.signal)
      return fetch(address, init)
    }
    const { vm, toasts } = await signedInStore({ delays: { uploadIdle }, fetch: watchedFetch })
    const picked = file('отчёт.txt')
    vm.pendingFiles.push({ file: picked, forceImage: false, separateMessage: false })
    vm.draft = 'с отчётом'
    server.control.breakNextHttp('POST', '/media/upload', { stall: true })
    const started = Date.now()
    await vm.send()
    expect(Date.now() - started).toBeGreaterThanOrEqual(uploadIdle - 5)
    // Given up on, not merely forgotten: no late reply can come back.
    expect(signals.map((signal) => signal.aborted)).toEqual([true])
    expect(vm.messages[0]).toMatchObject({
      status: 'failed',
      failure_text: 'Не удалось загрузить файл',
      body: 'с отчётом',
      attachments: [{ file_name: 'отчёт.txt' }],
    })
    expect(toasts.at(-1)).toEqual({ type: 'error', text: 'Не удалось загрузить файл' })
    expect(vm.pendingFiles.map((entry) => entry.file)).toEqual([picked])
    expect([sent().length, vm.busy]).toEqual([0, false])

    vm.draft = 'ещё раз'
    await vm.send()
    expect(vm.messages.at(-1)).toMatchObject({
      body: 'ещё раз',
      attachments: [{ file_name: 'отчёт.txt' }],
    })
    expect(vm.messages.at(-1).status).toBeUndefined()
    expect(sent().map((frame) => frame.attachment_ids.length)).toEqual([1])
    expect([vm.pendingFiles.length, vm.busy]).toEqual([0, false])
  })

  test('an edit saves the text and never sends the pending files', async () => {
    const { vm } = await signedInStore()
    vm.draft = 'опечатка'
    await vm.send()
    vm.editingMessage = vm.messages[0]
    vm.pendingFiles.push({ file: file('x.txt'), forceImage: false, separateMessage: true })
    vm.draft = 'исправлено'
    await vm.send()
    expect(server.control.framesOf('edit_message')[0].frame).toMatchObject({
      message_id: vm.messages[0].id,
      body: 'исправлено',
      link_url: '',
    })
    expect(vm.messages[0].body).toBe('исправлено')
    expect(vm.messages[0].edited_at).toBeTruthy()
    expect([vm.editingMessage, vm.draft, vm.pendingFiles.length]).toEqual([null, '', 1])
    expect(uploads()).toHaveLength(0)
  })
})

describe('while a send runs', () => {
  test('files picked and a reply chosen meanwhile stay for the next send', async () => {
    const { vm } = await signedInStore()
    vm.draft = 'первое'
    await vm.send()
    const [earlier] = vm.messages
    vm.replyingMessage = earlier
    vm.pendingFiles.push({ file: file('сейчас.txt'), forceImage: false, separateMessage: true })
    vm.draft = 'ответ с файлом'
    server.control.hold('send_message')
    const done = vm.send()
    await server.control.waitForHeld('send_message', 1)
    vm.pendingFiles.push({ file: file('потом.txt'), forceImage: false, separateMessage: true })
    server.control.release('send_message')
    server.control.hold('send_message')
    await server.control.waitForHeld('send_message', 1)
    // The first unit went out; a target chosen now is the next send's.
    const later = { ...earlier, id: 'later' }
    vm.replyingMessage = later
    server.control.release('send_message')
    await done
    expect(sent().map((frame) => frame.reply_to_id)).toEqual(['', earlier.id, ''])
    expect(vm.pendingFiles.map((entry) => entry.file.name)).toEqual(['потом.txt'])
    expect(vm.replyingMessage).toStrictEqual(later)
  })

  test('the view opened meanwhile is not scrolled to its bottom', async () => {
    const { vm } = await signedInStore()
    let scrolls = 0
    vm.scrollToBottom = () => (scrolls += 1)
    server.control.hold('send_message')
    vm.draft = 'ушло из первого чата'
    const done = vm.send()
    await server.control.waitForHeld('send_message', 1)
    await vm.selectConversation(vm.conversations.find((entry) => entry.id === group.id))
    const before = scrolls
    server.control.release('send_message')
    await done
    expect(sent()[0].conversation_id).toBe(direct.id)
    expect(scrolls).toBe(before)

    vm.draft = 'здесь'
    await vm.send()
    expect(scrolls).toBe(before + 1)
  })
})

describe('frames on the wire', () => {
  // Keys in the order the server reads them: token, the fields, id, type.
  const keysOf = (type) =>
    server.control.frames
      .filter((entry) => entry.frame?.type === type)
      .map((entry) => Object.keys(JSON.parse(entry.text)))
  const around = (fields) => ['token', ...fields, 'id', 'type']

  test('each form of sending carries exactly its fields, in order', async () => {
    const { vm } = await signedInStore()
    vm.pendingFiles.push({ file: file('a.txt'), forceImage: false, separateMessage: true })
    vm.draft = 'текст'
    await vm.send()
    await vm.sendVoiceMessage(file('voice-message-1.webm', 'x'.repeat(2048), 'audio/webm'))
    vm.editingMessage = vm.messages[0]
    vm.draft = 'правка'
    await vm.send()
    expect(keysOf('send_message')).toEqual([
      around(['conversation_id', 'body', 'link_url', 'reply_to_id', 'attachment_ids']),
      around(['conversation_id', 'body', 'reply_to_id', 'attachment_ids']),
      around(['conversation_id', 'body', 'reply_to_id', 'attachment_ids']),
    ])
    expect(keysOf('edit_message')).toEqual([around(['message_id', 'body', 'link_url'])])
  })
})

describe('voice notes', () => {
  test('go to the chat the recording started in, even after a switch', async () => {
    const { vm } = await signedInStore()
    const started = vm.selected
    vm.selected = vm.conversations.find((entry) => entry.id === group.id)
    vm.messages = []
    await vm.sendVoiceMessage(file('voice-message-1.webm', 'x'.repeat(2048), 'audio/webm'), started)
    expect(sent()[0]).toEqual(
      expect.objectContaining({ conversation_id: direct.id, body: '', reply_to_id: '' }),
    )
    expect('link_url' in sent()[0]).toBe(false)
    expect(uploads()[0].query).toEqual({})
    expect(vm.messages).toEqual([])
  })

  test('a failed note marks its row and shows the recorder error', async () => {
    const { vm, toasts } = await signedInStore()
    server.control.failNext('send_message', 'message_storage_failed')
    await vm.sendVoiceMessage(file('voice-message-2.webm', 'x', 'audio/webm'))
    expect(vm.messages).toHaveLength(1)
    expect(vm.messages[0].status).toBe('failed')
    expect(toasts.at(-1)).toEqual({ type: 'error', text: 'Не удалось сохранить сообщение' })
  })

  test.each([
    [{ name: 'NotAllowedError' }, 'Разрешите доступ к микрофону и попробуйте ещё раз'],
    [{ name: 'PermissionDeniedError' }, 'Разрешите доступ к микрофону и попробуйте ещё раз'],
    [new Error('Запись слишком короткая'), 'Запись слишком короткая'],
    [undefined, 'Не удалось записать голосовое сообщение'],
  ])('recorder error %o reads %s', (error, text) => {
    const { vm, toasts } = createStore()
    vm.showVoiceError(error)
    expect(toasts).toEqual([{ type: 'error', text }])
  })
})

describe('link card of the draft', () => {
  test('asks 550 ms after typing stops, only for the last link; a dismissed link stays off', async () => {
    const { vm } = await signedInStore()
    vm.draft = 'смотри https://example.org/release'
    await new Promise((resolve) => setTimeout(resolve, 200))
    vm.draft = 'смотри https://example.org/karelia.'
    await until(() => vm.draftLink, 2000, 'the card')
    expect(server.control.framesOf('link_preview').map((entry) => entry.frame.link_url)).toEqual([
      'https://example.org/karelia',
    ])
    expect(vm.draftLink.title).toBe('Поход по Карелии: маршрут на 5 дней')
    expect(vm.linkLoading).toBe(false)

    vm.dismissLink()
    await until(() => vm.draftLink === null, 1000, 'the card to go')
    vm.draft = 'смотри https://example.org/karelia. Отличный маршрут'
    await new Promise((resolve) => setTimeout(resolve, 700))
    expect(server.control.framesOf('link_preview')).toHaveLength(1)
    vm.draft = 'смотри'
    vm.draft = 'смотри https://example.org/karelia'
    await until(() => vm.draftLink, 2000, 'the card again')
  })

  test('a fresh copy of the open chat keeps the card; another chat drops it', async () => {
    const { vm } = await signedInStore()
    vm.draft = 'https://example.org/karelia'
    await until(() => vm.draftLink, 2000, 'the card')
    // A list reload puts a new record of the same chat in place.
    vm.selected = { ...vm.selected }
    await new Promise((resolve) => setTimeout(resolve, 700))
    expect(vm.draftLink?.url).toBe('https://example.org/karelia')
    expect(server.control.framesOf('link_preview')).toHaveLength(1)
    vm.selected = vm.conversations.find((entry) => entry.id === group.id)
    await until(() => vm.draftLink === null, 1000, 'the card to go')
    await until(() => vm.draftLink, 2000, 'the card asked again')
    expect(server.control.framesOf('link_preview')).toHaveLength(2)
  })

  test('"zelta.autoLinks" off sends no card request and is written back', async () => {
    const storage = memoryStorage({ 'zelta.autoLinks': 'off' })
    const { vm } = await signedInStore({ storage })
    expect(vm.autoLinks).toBe(false)
    vm.draft = 'https://example.org/karelia'
    await new Promise((resolve) => setTimeout(resolve, 700))
    expect(server.control.framesOf('link_preview')).toHaveLength(0)
    vm.autoLinks = true
    await until(() => storage.getItem('zelta.autoLinks') === 'on')
  })
})

describe('pass-throughs', () => {
  test.each([
    [
      'vote_poll',
      'poll_restricted',
      { type: 'warning', text: 'Владелец группы отключил создание опросов участниками' },
    ],
    [
      'vote_poll',
      'poll_closed',
      {
        type: 'error',
        text: 'Не удалось выполнить действие. Проверьте права, срок и состояние опроса.',
      },
    ],
    ['get_poll', 'message_unavailable', null],
  ])('a failed %s with %s is passed on and shows %o', async (type, code, shown) => {
    const { vm, toasts } = await signedInStore()
    server.control.failNext(type, code)
    await expect(
      vm.pollRequest(type, { conversation_id: direct.id, message_id: 1 }),
    ).rejects.toMatchObject({ code })
    expect(toasts.filter((entry) => entry.type !== 'success')).toEqual(shown ? [shown] : [])
  })

  test('a poll sent through pollRequest is shown once and its data returned', async () => {
    const { vm } = await signedInStore()
    const poll = { question: 'Когда?', options: ['Сегодня', 'Завтра'] }
    const data = await vm.pollRequest('send_message', { conversation_id: direct.id, poll })
    expect(data.is_poll).toBe(true)
    expect(vm.messages.filter((row) => row.id === data.id)).toHaveLength(1)
  })

  test('adminRequest resolves with the data and rejects with the code', async () => {
    const { vm, toasts } = await signedInStore()
    server.control.replyNext('admin', { ok: true, data: { users: 3 } })
    await expect(vm.adminRequest({ action: 'home' })).resolves.toEqual({ users: 3 })
    expect(server.control.framesOf('admin')[0].frame.admin).toEqual({ action: 'home' })
    server.control.failNext('admin', 'forbidden')
    await expect(vm.adminRequest({ action: 'home' })).rejects.toMatchObject({ code: 'forbidden' })
    expect(toasts.filter((entry) => entry.type === 'error')).toEqual([])
  })
})
