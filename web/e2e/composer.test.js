import { after, before, beforeEach, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { rm } from 'node:fs/promises'
import { fileURLToPath } from 'node:url'
import sharp from 'sharp'
import { startServer } from '../../testing/chat-server/src/server.js'
import { demoAccounts } from '../../testing/chat-server/src/seed.js'
import {
  addContacts,
  createConversation,
  directBetween,
} from '../../testing/chat-server/src/world.js'
import { buildBarePage } from './support/bare-page.js'
import { launchBrowser } from './support/browser.js'
import { serveDist } from './support/static-server.js'

const PAGE_DIR = fileURLToPath(new URL('./composer-page', import.meta.url))
const { demo } = demoAccounts()

const buildPage = () => buildBarePage(PAGE_DIR)

const picture = (width, height) =>
  sharp({ create: { width, height, channels: 3, background: '#3a7' } })
    .jpeg()
    .toBuffer()

describe('composer in Chromium', () => {
  let outDir, web, browser, chat, direct, group, page
  const sent = () => chat.control.framesOf('send_message').map((entry) => entry.frame)
  const uploads = () => [...chat.state.uploads.values()]
  const textbox = () => page.locator('.message-input textarea')
  const messages = () => page.evaluate(() => JSON.parse(JSON.stringify(window.vm.messages)))

  before(async () => {
    outDir = await buildPage()
    web = await serveDist({ root: outDir })
    chat = await startServer({ port: 0 })
    const { state } = chat
    addContacts(state, state.demo.demo.id, state.demo.admin.id)
    direct = directBetween(state, state.demo.demo.id, state.demo.admin.id)
    group = createConversation(state, {
      kind: 'group',
      name: 'Команда',
      ownerId: state.demo.demo.id,
      members: [state.demo.admin.id],
    })
    browser = await launchBrowser({
      args: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'],
    })
  })
  after(async () => {
    await browser?.close()
    await chat?.close()
    await web?.close()
    if (outDir) await rm(outDir, { recursive: true, force: true })
  })

  beforeEach(async () => {
    chat.control.reset()
    const context = await browser.newContext()
    page = await context.newPage()
    page.errors = []
    page.on('pageerror', (error) => page.errors.push(error))
    const query = new URLSearchParams({
      endpoint: chat.wsUrl,
      email: demo.email,
      password: demo.password,
      conversation: String(direct.id),
    })
    await page.goto(`${web.url}/?${query}`)
    await page.waitForFunction(() => window.ready === true)
    chat.control.clearLog()
  })

  test('sends text with markup and a code block on Enter; Shift+Enter makes a new line', async () => {
    await textbox().focus()
    await page.keyboard.type('**Жирный** и ||скрытый||')
    await page.keyboard.press('Shift+Enter')
    await page.keyboard.type('```js')
    await page.keyboard.press('Shift+Enter')
    await page.keyboard.type('const a = 1')
    await page.keyboard.press('Shift+Enter')
    await page.keyboard.type('```')
    assert.equal(sent().length, 0)
    await page.keyboard.press('Enter')
    await chat.control.waitForFrame((frame) => frame.type === 'send_message')
    assert.equal(sent()[0].body, '**Жирный** и ||скрытый||\n```js\nconst a = 1\n```')
    await page.waitForFunction(() => typeof window.vm.messages[0]?.id === 'number')
    assert.equal(await textbox().inputValue(), '')
    assert.deepEqual(page.errors, [])
  })

  test('a picture picked as a picture rides with the text as WebP; a file goes on its own', async () => {
    const chooser = page.waitForEvent('filechooser')
    await page.getByRole('button', { name: 'Изображение', exact: true }).click()
    await (
      await chooser
    ).setFiles([
      { name: 'Пейзаж.jpg', mimeType: 'image/jpeg', buffer: await picture(4000, 3000) },
      { name: 'маленькая.jpeg', mimeType: 'image/jpeg', buffer: await picture(640, 480) },
    ])
    const fileChooser = page.waitForEvent('filechooser')
    await page.getByRole('button', { name: 'Прикрепить' }).click()
    await page.getByRole('menuitem', { name: 'Файл' }).click()
    await (
      await fileChooser
    ).setFiles({ name: 'Отчёт за май.txt', mimeType: 'text/plain', buffer: Buffer.from('итоги') })
    await page.locator('.attachment-chip').nth(2).waitFor()

    await textbox().fill('Фото с похода')
    await page.getByRole('button', { name: 'Отправить сообщение' }).click()
    await page.waitForFunction(() => window.vm.pendingFiles.length === 0 && !window.vm.busy)

    const [big, small, report] = uploads()
    assert.deepEqual(
      [big.name, big.type, small.name, report.name, report.type, report.purpose],
      ['Пейзаж.webp', 'image/webp', 'маленькая.webp', 'Отчёт за май.txt', 'text/plain', 'file'],
    )
    const sizes = await Promise.all([big, small].map((entry) => sharp(entry.bytes).metadata()))
    assert.deepEqual(
      sizes.map(({ format, width, height }) => [format, width, height]),
      [
        ['webp', 1000, 750],
        ['webp', 640, 480],
      ],
    )
    const header = chat.control.http.find(
      (entry) => entry.method === 'POST' && entry.query.purpose === 'file',
    )
    assert.equal(
      header.headers['x-file-name-base64'],
      Buffer.from('Отчёт за май.txt').toString('base64'),
    )
    assert.deepEqual(
      sent().map((frame) => [frame.body, frame.attachment_ids]),
      [
        ['Фото с похода', [big.id, small.id]],
        ['', [report.id]],
      ],
    )
    assert.equal((await messages()).length, 2)
  })

  test('on a handheld screen the picture button opens the drawer; the menu offers a photo', async () => {
    await page.getByRole('button', { name: 'Прикрепить' }).click()
    await page.getByRole('menuitem', { name: 'Файл' }).waitFor()
    assert.equal(await page.getByRole('menuitem', { name: 'Сделать фото' }).count(), 0)
    await page.keyboard.press('Escape')

    await page.evaluate(() => (window.vm.mobile = true))
    await page.getByRole('button', { name: 'Изображение', exact: true }).click()
    const drawer = page.locator('.picture-drawer')
    await drawer.getByRole('button', { name: 'Отмена' }).waitFor()
    const camera = page.waitForEvent('filechooser')
    await drawer.getByRole('button', { name: 'Сделать фото' }).click()
    const cameraChooser = await camera
    assert.equal(cameraChooser.isMultiple(), false)
    await cameraChooser.setFiles({
      name: 'снимок.jpg',
      mimeType: 'image/jpeg',
      buffer: await picture(40, 30),
    })
    await page.locator('.attachment-chip').getByText('снимок.jpg').waitFor()
    const [entry] = await page.evaluate(() =>
      window.vm.pendingFiles.map((file) => [file.forceImage, file.separateMessage]),
    )
    assert.deepEqual(entry, [true, false])
    await drawer.waitFor({ state: 'hidden' })
  })

  test('a reply shows its context line and goes out with the target', async () => {
    await textbox().fill('Исходное')
    await textbox().press('Enter')
    await page.waitForFunction(() => typeof window.vm.messages[0]?.id === 'number')
    await page.evaluate(() => (window.vm.replyingMessage = window.vm.messages[0]))
    const context = page.locator('.compose-context')
    await context.getByText('Исходное').waitFor()
    assert.equal(await context.locator('.reply-author').textContent(), demo.name)

    await textbox().fill('Ответ')
    await textbox().press('Enter')
    await chat.control.waitForFrame(
      (frame) => frame.type === 'send_message' && frame.body === 'Ответ',
    )
    const [first] = await messages()
    assert.equal(sent()[1].reply_to_id, first.id)
    await context.waitFor({ state: 'detached' })

    await page.evaluate(() => (window.vm.replyingMessage = window.vm.messages[0]))
    await context.getByRole('button', { name: 'Отмена' }).click()
    await context.waitFor({ state: 'detached' })
    assert.equal(await page.evaluate(() => window.vm.replyingMessage), null)
  })

  test('an edit reads "Сохранить", locks the voice button and saves the text', async () => {
    await textbox().fill('С опечаткой')
    await textbox().press('Enter')
    await page.waitForFunction(() => typeof window.vm.messages[0]?.id === 'number')
    await page.evaluate(() => {
      window.vm.editingMessage = window.vm.messages[0]
      window.vm.draft = window.vm.messages[0].body
    })
    await page.getByText('Редактирование сообщения').waitFor()
    assert.equal(await textbox().getAttribute('placeholder'), 'Измените сообщение...')
    assert.equal(await page.locator('.voice-button').isDisabled(), true)
    await textbox().fill('Без опечатки')
    await page.getByRole('button', { name: 'Отправить сообщение' }).getByText('Сохранить').click()
    await chat.control.waitForFrame((frame) => frame.type === 'edit_message')
    await page.waitForFunction(() => window.vm.messages[0].body === 'Без опечатки')
    assert.equal(await textbox().getAttribute('placeholder'), 'Напишите сообщение...')
  })

  test('holding the voice button records a note from the fake microphone', async () => {
    const button = page.locator('.voice-button')
    await button.hover()
    await page.mouse.down()
    await page.locator('.voice-button.is-recording').waitFor()
    assert.equal(await button.getAttribute('aria-label'), 'Идёт запись — отпустите для отправки')
    await page.waitForTimeout(1500)
    await page.mouse.up()
    await chat.control.waitForFrame((frame) => frame.type === 'send_message')
    const [note] = uploads().slice(-1)
    assert.match(note.name, /^voice-message-\d+\.webm$/)
    assert.match(note.type, /^audio\/webm/)
    assert.ok(note.bytes.length >= 1024, `${note.bytes.length} bytes`)
    assert.deepEqual(sent()[0], {
      ...sent()[0],
      conversation_id: direct.id,
      body: '',
      reply_to_id: '',
      attachment_ids: [note.id],
    })
    assert.equal('link_url' in sent()[0], false)
  })

  test('a note goes to the chat it was started in; a short tap sends nothing', async () => {
    const button = page.locator('.voice-button')
    await button.hover()
    await page.mouse.down()
    await page.locator('.voice-button.is-recording').waitFor()
    await page.waitForTimeout(1200)
    await page.evaluate((id) => window.openConversation(id), group.id)
    await page.mouse.up()
    await chat.control.waitForFrame((frame) => frame.type === 'send_message')
    assert.equal(sent()[0].conversation_id, direct.id)
    assert.deepEqual(await messages(), [])

    await page.waitForFunction(() => !window.vm.busy)
    await button.hover()
    await page.mouse.down()
    await page.mouse.up()
    await page.waitForTimeout(800)
    assert.equal(sent().length, 1)
    assert.equal(await page.locator('.voice-button.is-recording').count(), 0)

    // Closing the chat removes the composer, which drops a running recording.
    const uploaded = uploads().length
    await page.evaluate(() => {
      const devices = navigator.mediaDevices
      const ask = devices.getUserMedia.bind(devices)
      window.tracks = []
      devices.getUserMedia = async (constraints) => {
        const stream = await ask(constraints)
        window.tracks.push(...stream.getTracks())
        return stream
      }
    })
    await button.hover()
    await page.mouse.down()
    await page.locator('.voice-button.is-recording').waitFor()
    await page.waitForTimeout(1200)
    await page.evaluate(() => (window.vm.selected = null))
    await page.mouse.up()
    await page.waitForTimeout(800)
    assert.equal(sent().length, 1)
    assert.equal(uploads().length, uploaded)
    const states = await page.evaluate(() => window.tracks.map((track) => track.readyState))
    assert.deepEqual(states, ['ended'])
  })

  test('the emoji panel inserts at the caret and closes on a click elsewhere', async () => {
    await textbox().fill('Привет мир')
    await textbox().evaluate((area) => area.setSelectionRange(6, 6))
    await page.locator('.emoji-toggle').click()
    const picker = page.locator('.emoji-picker')
    await picker.waitFor()
    const cell = picker.locator('.emoji-picker-grid button').first()
    const glyph = (await cell.getAttribute('aria-label')).split(' ').at(-1)
    // A cell redraws on hover; a person's click always comes after the pointer arrived.
    await cell.hover()
    await page.waitForTimeout(300)
    await cell.click()
    await picker.waitFor({ state: 'hidden' })
    assert.equal(await textbox().inputValue(), `Привет${glyph} мир`)
    const caret = await textbox().evaluate((area) => area.selectionStart)
    assert.equal(caret, `Привет${glyph}`.length)

    await page.locator('.emoji-toggle').click()
    await picker.waitFor()
    await page.mouse.click(5, 5)
    await picker.waitFor({ state: 'hidden' })
  })

  test('a link in the draft gets its card, which can be dismissed', async () => {
    await textbox().fill('Маршрут: https://example.org/karelia')
    const card = page.locator('.compose-context .link-card')
    await card.waitFor()
    assert.match(await card.textContent(), /example\.org\s*Поход по Карелии: маршрут на 5 дней/)
    assert.equal(await card.getAttribute('rel'), 'noopener noreferrer')
    await textbox().press('Enter')
    await chat.control.waitForFrame((frame) => frame.type === 'send_message')
    assert.equal(sent()[0].link_url, 'https://example.org/karelia')

    await textbox().fill('Ещё раз https://example.org/karelia')
    await card.waitFor()
    await page.getByRole('button', { name: 'Убрать предпросмотр' }).click()
    await card.waitFor({ state: 'detached' })
    await textbox().press('Enter')
    await chat.control.waitForFrame(
      (frame) => frame.type === 'send_message' && frame.body.startsWith('Ещё'),
    )
    assert.equal(sent()[1].link_url, '')
  })
})
