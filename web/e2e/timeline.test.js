// What the timeline shows in Chromium, with the real store, against the stand-in
// server: receipts as a second member reads, reactions from both sides, and
// pictures, files and link cards downloaded with the session token.
import { after, before, beforeEach, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { rm } from 'node:fs/promises'
import { fileURLToPath } from 'node:url'
import { startServer } from '../../testing/chat-server/src/server.js'
import { demoAccounts } from '../../testing/chat-server/src/seed.js'
import { addMessage, createConversation } from '../../testing/chat-server/src/world.js'
import { buildBarePage } from './support/bare-page.js'
import { launchBrowser } from './support/browser.js'
import { serveDist } from './support/static-server.js'

const PAGE_DIR = fileURLToPath(new URL('./timeline-page', import.meta.url))
const { demo, admin } = demoAccounts()

describe('timeline in Chromium', () => {
  let outDir, web, browser, chat, group

  before(async () => {
    outDir = await buildBarePage(PAGE_DIR)
    web = await serveDist({ root: outDir })
    chat = await startServer({ port: 0 })
    browser = await launchBrowser()
  })
  after(async () => {
    await browser?.close()
    await chat?.close()
    await web?.close()
    if (outDir) await rm(outDir, { recursive: true, force: true })
  })

  // A fresh group of the two accounts for every test.
  beforeEach(() => {
    chat.control.reset()
    const { state } = chat
    group = createConversation(state, {
      kind: 'group',
      name: `Команда ${Date.now()}`,
      ownerId: state.demo.demo.id,
      members: [state.demo.admin.id],
    })
  })

  async function session(account, conversation) {
    const context = await browser.newContext({ acceptDownloads: true })
    const page = await context.newPage()
    page.errors = []
    page.on('pageerror', (error) => page.errors.push(error))
    const query = new URLSearchParams({
      endpoint: chat.wsUrl,
      email: account.email,
      password: account.password,
    })
    if (conversation) query.set('conversation', String(conversation.id))
    await page.goto(`${web.url}/?${query}`)
    await page.waitForFunction(() => window.ready === true)
    if (conversation) await page.waitForFunction(() => !window.vm.historyLoading)
    return page
  }

  const lastRow = (page) => page.locator('article.message-row').last()

  test('an own message reads delivered, then read once the other member opens the chat', async () => {
    const reader = await session(admin)
    const writer = await session(demo, group)
    await writer.evaluate(() => {
      window.vm.draft = 'Кто на связи?'
      return window.vm.send()
    })
    const mark = lastRow(writer).locator('.message-status')
    await mark.locator('svg[aria-label="Доставлено"]').waitFor()
    assert.equal(await mark.getAttribute('class'), 'message-status')

    await reader.evaluate((id) => window.openConversation(id), group.id)
    await mark.locator('svg[aria-label="Прочитано"]').waitFor()
    assert.match(await mark.getAttribute('class'), /\bread\b/)
    assert.deepEqual([...writer.errors, ...reader.errors], [])
    await writer.context().close()
    await reader.context().close()
  })

  test('a reaction from the menu shows on both sides, and the other member adds to it', async () => {
    const { state } = chat
    const asked = addMessage(state, {
      conversation_id: group.id,
      sender_id: state.demo.admin.id,
      body: 'Идём в субботу?',
    })
    const mine = await session(demo, group)
    const theirs = await session(admin, group)
    const row = (page) => page.locator(`#message-${asked.id}`)

    await row(mine).locator('.message-bubble').click({ button: 'right' })
    await mine.locator('.message-quick-reactions button[aria-label="👍"]').click()
    await row(mine).locator('.message-reactions button.mine[aria-label="👍, 1"]').waitFor()
    assert.equal(await mine.locator('.message-context-menu').count(), 0)
    const chip = row(theirs).locator('.message-reactions button[aria-label="👍, 1"]')
    await chip.waitFor()
    assert.doesNotMatch(await chip.getAttribute('class'), /\bmine\b/)

    await chip.click()
    await row(mine)
      .locator('.message-reactions button[aria-label="👍, 2"] .reaction-count')
      .waitFor()
    assert.equal(await row(mine).locator('.reaction-count').textContent(), '2')
    assert.deepEqual([...mine.errors, ...theirs.errors], [])
    await mine.context().close()
    await theirs.context().close()
  })

  test('pictures, a file and a link card arrive and are shown to the other member', async () => {
    const reader = await session(admin, group)
    const writer = await session(demo, group)
    await writer.evaluate(async () => {
      const picture = async (width, height, colour) => {
        const canvas = new OffscreenCanvas(width, height)
        const context = canvas.getContext('2d')
        context.fillStyle = colour
        context.fillRect(0, 0, width, height)
        return canvas.convertToBlob({ type: 'image/jpeg' })
      }
      const files = [
        new File([await picture(800, 400, '#3a7')], 'Озеро.jpg', { type: 'image/jpeg' }),
        new File([await picture(300, 600, '#a37')], 'Сосна.jpg', { type: 'image/jpeg' }),
      ]
      window.vm.pendingFiles = [
        ...files.map((file) => ({ file, forceImage: true, separateMessage: false })),
        {
          file: new File(['маршрут'], 'Маршрут «север».txt', { type: 'text/plain' }),
          forceImage: false,
          separateMessage: true,
        },
      ]
      window.vm.draft = 'Фото и план: https://example.org/karelia'
      await window.vm.send()
    })

    for (const page of [writer, reader]) {
      const tiles = page.locator('.message-image-gallery .gallery-tile img')
      await tiles.nth(1).waitFor()
      await page.waitForFunction(() =>
        [...document.querySelectorAll('.gallery-tile img')].every(
          (img) => img.complete && img.naturalWidth > 0 && img.src.startsWith('blob:'),
        ),
      )
      // The wide picture takes more of the row than the tall one.
      const [wide, tall] = await Promise.all([0, 1].map((i) => tiles.nth(i).boundingBox()))
      assert.ok(wide.width > tall.width * 2, `${wide.width} against ${tall.width}`)

      const card = page.locator('a.link-card')
      await card.waitFor()
      assert.equal(
        await card.locator('strong').textContent(),
        'Поход по Карелии: маршрут на 5 дней',
      )
      assert.equal(await card.locator('> img').count(), 1)

      const file = page.locator('.message-file-card')
      await file.waitFor()
      assert.equal(await file.locator('.message-file-name').textContent(), 'Маршрут «север».txt')
    }

    const download = reader.waitForEvent('download')
    await reader.locator('.message-file-download').click()
    assert.equal((await download).suggestedFilename(), 'Маршрут «север».txt')
    assert.deepEqual([...writer.errors, ...reader.errors], [])
    await writer.context().close()
    await reader.context().close()
  })

  test('a picture that loads after sending keeps the view at the bottom', async () => {
    const { state } = chat
    for (let i = 0; i < 40; i += 1) {
      addMessage(state, {
        conversation_id: group.id,
        sender_id: state.demo.admin.id,
        body: `Строка ${i}`,
      })
    }
    const writer = await session(demo, group)
    await writer.evaluate(async () => {
      const canvas = new OffscreenCanvas(600, 900)
      canvas.getContext('2d').fillRect(0, 0, 600, 900)
      const blob = await canvas.convertToBlob({ type: 'image/jpeg' })
      const file = new File([blob], 'Высокая.jpg', { type: 'image/jpeg' })
      window.vm.pendingFiles = [{ file, forceImage: true, separateMessage: false }]
      await window.vm.send()
    })
    await writer.waitForFunction(() => {
      const img = document.querySelector('.message-image-single img')
      return img?.complete && img.naturalHeight > 0
    })
    // Two frames for the size observer to answer the grown row.
    await writer.evaluate(
      () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))),
    )
    const { distance, height } = await writer.evaluate(() => {
      const timeline = document.querySelector('.timeline')
      const row = document.querySelector('.message-row:last-of-type')
      return {
        distance: timeline.scrollHeight - timeline.scrollTop - timeline.clientHeight,
        height: row.getBoundingClientRect().height,
      }
    })
    assert.ok(height > 200, `the picture row is ${height} px high`)
    assert.ok(distance < 2, `${distance} px from the bottom`)
    assert.deepEqual(writer.errors, [])
    await writer.context().close()
  })

  test('odd messages from the server are shown without their broken parts', async () => {
    const { state } = chat
    const odd = addMessage(state, {
      conversation_id: group.id,
      sender_id: state.demo.admin.id,
      body: 'Странное вложение',
      attachments: [
        { id: 999, url: '/media/files/999', file_name: '<i>x</i>.bin', mime_type: 'x/y' },
      ],
    })
    odd.link_preview = {
      url: 'javascript:alert(1)',
      title: 'Не рисовать',
      image: 'data:image/png;base64,AAAA',
    }
    const card = addMessage(state, {
      conversation_id: group.id,
      sender_id: state.demo.admin.id,
      body: 'Карточка без картинки',
    })
    card.link_preview = {
      url: 'https://example.org/x',
      title: 'Заголовок',
      image: 'https://example.org/a.jpg',
    }
    addMessage(state, {
      conversation_id: group.id,
      sender_id: state.demo.admin.id,
      body: 'После них',
    })

    const page = await session(demo, group)
    await lastRow(page).getByText('После них').waitFor()
    const oddRow = page.locator(`#message-${odd.id}`)
    assert.equal(await oddRow.locator('.message-file-name').textContent(), '<i>x</i>.bin')
    await oddRow.getByText('Повторить скачивание').waitFor()
    assert.equal(await oddRow.locator('a.link-card').count(), 0)
    const drawn = page.locator(`#message-${card.id} a.link-card`)
    assert.equal(await drawn.locator('strong').textContent(), 'Заголовок')
    assert.equal(await drawn.locator('img').count(), 0)
    assert.deepEqual(page.errors, [])
    await page.context().close()
  })
})
