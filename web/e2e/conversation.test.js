// The composer in the built client: sign in through the sign-in screen, open a
// chat from the sidebar and write; the composer is there only where one may post.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import sharp from 'sharp'
import { createConversation } from '../../testing/chat-server/src/world.js'
import { demoAccounts, useStack } from './support/index.js'
import { DESKTOP, HANDHELD, signIn } from './screens-support.js'

const { demo, admin } = demoAccounts()
const stack = useStack()

async function signedIn(account) {
  const page = await stack.newPage({ path: '/', contextOptions: { viewport: DESKTOP } })
  await signIn(page, account)
  return page
}

async function openFrom(page, section, name) {
  await page.locator('.app-rail').getByRole('button', { name: section }).click()
  await page.locator('.conversation-sidebar').getByText(name, { exact: true }).click()
}

describe('the composer in the built client', () => {
  test('writes to a contact: text with markup, then a picture as WebP', async () => {
    const page = await signedIn(demo)
    await openFrom(page, 'Контакты', admin.name)
    const box = page.locator('.composer-area .message-input textarea')
    await box.fill('Привет, **это важно**')
    await box.press('Enter')
    const text = await stack.chat.control.waitForFrame((frame) => frame.type === 'send_message')
    assert.equal(text.frame.body, 'Привет, **это важно**')
    assert.equal(await box.inputValue(), '')

    const picture = await sharp({
      create: { width: 1600, height: 1200, channels: 3, background: '#c84' },
    })
      .jpeg()
      .toBuffer()
    const chooser = page.waitForEvent('filechooser')
    await page.getByRole('button', { name: 'Изображение', exact: true }).click()
    await (await chooser).setFiles({ name: 'Закат.jpg', mimeType: 'image/jpeg', buffer: picture })
    await page.locator('.attachment-chip', { hasText: 'Закат.jpg' }).waitFor()
    await page.getByRole('button', { name: 'Отправить сообщение' }).click()
    await page.locator('.attachment-chip').waitFor({ state: 'detached' })

    const [stored] = [...stack.chat.state.uploads.values()].slice(-1)
    assert.deepEqual(
      [stored.name, stored.type, stored.ownerId],
      ['Закат.webp', 'image/webp', stack.chat.state.demo.demo.id],
    )
    const { width, height } = await sharp(stored.bytes).metadata()
    assert.deepEqual([width, height], [1000, 750])
    const sent = stack.chat.control.framesOf('send_message').at(-1).frame
    assert.deepEqual(sent.attachment_ids, [stored.id])
    assert.deepEqual(page.errors, [])
  })

  test('a channel of someone else has no composer; an own one has', async () => {
    const { state } = stack.chat
    const stamp = Date.now()
    createConversation(state, {
      kind: 'channel',
      name: `Чужой канал ${stamp}`,
      ownerId: state.demo.admin.id,
      members: [state.demo.demo.id],
    })
    createConversation(state, {
      kind: 'channel',
      name: `Свой канал ${stamp}`,
      ownerId: state.demo.demo.id,
    })
    const page = await signedIn(demo)
    await openFrom(page, 'Каналы', `Чужой канал ${stamp}`)
    await page.locator('.chat-header', { hasText: `Чужой канал ${stamp}` }).waitFor()
    assert.equal(await page.locator('.composer-area').count(), 0)
    await openFrom(page, 'Каналы', `Свой канал ${stamp}`)
    await page.locator('.composer-area .message-input textarea').waitFor()
    assert.deepEqual(page.errors, [])
  })

  test('the emoji panel opens above its button as a grid of eight columns', async () => {
    for (const viewport of [DESKTOP, HANDHELD]) {
      const page = await stack.newPage({ path: '/', contextOptions: { viewport } })
      await signIn(page, demo)
      // The handheld layout starts in the contacts, without a rail.
      if (viewport === DESKTOP) await openFrom(page, 'Контакты', admin.name)
      else
        await page.locator('.conversation-sidebar').getByText(admin.name, { exact: true }).click()
      await page.getByRole('button', { name: 'Эмодзи' }).click()
      const picker = page.locator('.emoji-picker')
      await picker.locator('.emoji-picker-grid button').nth(8).waitFor()
      const layout = await page.evaluate(() => {
        const box = (element) => element.getBoundingClientRect().toJSON()
        const cells = [...document.querySelectorAll('.emoji-picker-grid button')].slice(0, 9)
        const tabs = [...document.querySelectorAll('.emoji-picker-categories button')]
        return {
          picker: box(document.querySelector('.emoji-picker')),
          toggle: box(document.querySelector('.emoji-toggle')),
          grid: box(document.querySelector('.emoji-picker-grid')),
          search: box(document.querySelector('.emoji-picker-search')),
          rows: cells.map((cell) => Math.round(box(cell).top)),
          cell: box(cells[0]),
          tabs: tabs.map(box),
          width: innerWidth,
        }
      })
      const label = `${viewport.width} px`
      // Inside the window, above the toolbar.
      assert.ok(layout.picker.left >= 0 && layout.picker.right <= layout.width, label)
      assert.ok(layout.picker.bottom <= layout.toggle.top, label)
      // Eight cells in the first row, the ninth starts the next one.
      assert.equal(new Set(layout.rows.slice(0, 8)).size, 1, label)
      assert.ok(layout.rows[8] > layout.rows[0], label)
      assert.ok(layout.cell.width >= layout.grid.width / 8 - 1, label)
      assert.ok(Math.abs(layout.search.height - 34) < 1, label)
      assert.ok(layout.grid.height <= 260.5, label)
      // Category tabs are laid out side by side, none drawn over another.
      for (const [at, tab] of layout.tabs.entries()) {
        if (at > 0) assert.ok(tab.left >= layout.tabs[at - 1].right - 0.5, label)
      }
      assert.deepEqual(page.errors, [])
    }
  })

  test('the send button shows "Сохранить" whole while editing and only a spinner while busy; the text box has no frame', async () => {
    const page = await signedIn(demo)
    await openFrom(page, 'Контакты', admin.name)
    const box = page.locator('.composer-area .message-input textarea')
    const button = page.locator('.composer-area .send-button')
    const clipped = () => button.evaluate((element) => element.scrollWidth > element.clientWidth)
    const planes = () => button.locator('svg[viewBox="0 0 28 28"]').count()

    await box.fill('с опечаткой')
    // The focused text box draws no frame of its own inside the composer's box.
    assert.equal(await box.evaluate((element) => getComputedStyle(element).boxShadow), 'none')
    await box.press('Enter')
    const row = page.locator('.message-row', { hasText: 'с опечаткой' }).last()
    // The server's copy (not the sending row) offers editing.
    await row.locator('.message-status svg').waitFor()
    await row.click({ button: 'right' })
    await page.getByText('Редактировать', { exact: true }).first().dispatchEvent('click')
    await button.getByText('Сохранить').waitFor()
    assert.equal(await clipped(), false)

    await page.locator('.compose-context').getByRole('button', { name: 'Отмена' }).click()
    stack.chat.control.hold('send_message')
    await box.fill('жду ответа')
    await box.press('Enter')
    await button.locator('.is-loading').waitFor()
    assert.equal(await planes(), 0)
    stack.chat.control.release('send_message')
    await button.locator('.is-loading').waitFor({ state: 'detached' })
    assert.equal(await planes(), 1)
    assert.deepEqual(page.errors, [])
  })
})
