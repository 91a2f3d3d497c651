// A whole conversation in the built client: two people sign in through the
// sign-in screen, open their chat from the sidebar and write to each other
// through the composer; pictures travel as WebP and come back with the token.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import sharp from 'sharp'
import { demoAccounts, useStack } from './support/index.js'
import { DESKTOP, signIn } from './screens-support.js'

const { demo, admin } = demoAccounts()
const stack = useStack()

async function openChat(account, partner) {
  const page = await stack.newPage({ path: '/', contextOptions: { viewport: DESKTOP } })
  await signIn(page, account)
  await page.locator('.app-rail .rail-button[aria-label="Контакты"]').click()
  await page.locator('.conversation-sidebar').getByText(partner, { exact: true }).click()
  await page.locator('.composer-area .message-input textarea').waitFor()
  return page
}

describe('a conversation in Chromium', () => {
  test('write, reply and send a picture between two people', async () => {
    const writer = await openChat(demo, admin.name)
    const reader = await openChat(admin, demo.name)
    const box = (page) => page.locator('.composer-area .message-input textarea')
    const row = (page, text) => page.locator('.message-row', { hasText: text })

    await box(writer).fill('Привет, **это важно**')
    await box(writer).press('Enter')
    await row(reader, 'Привет, это важно').locator('.strong', { hasText: 'это важно' }).waitFor()
    await row(writer, 'Привет, это важно').waitFor()
    assert.equal(await row(writer, 'Привет, это важно').count(), 1)

    await box(reader).fill('Понял')
    await box(reader).press('Enter')
    await row(writer, 'Понял').waitFor()

    const picture = await sharp({
      create: { width: 1600, height: 1200, channels: 3, background: '#c84' },
    })
      .jpeg()
      .toBuffer()
    const chooser = writer.waitForEvent('filechooser')
    await writer.getByRole('button', { name: 'Изображение', exact: true }).click()
    await (await chooser).setFiles({ name: 'Закат.jpg', mimeType: 'image/jpeg', buffer: picture })
    await box(writer).fill('Смотри')
    await box(writer).press('Enter')

    const image = row(reader, 'Смотри').locator(
      'img.message-image-single, .message-image-single img',
    )
    await image.first().waitFor()
    assert.match(await image.first().getAttribute('src'), /^blob:/)
    const [stored] = [...stack.chat.state.uploads.values()].slice(-1)
    assert.deepEqual([stored.name, stored.type], ['Закат.webp', 'image/webp'])
    const { width, height } = await sharp(stored.bytes).metadata()
    assert.deepEqual([width, height], [1000, 750])

    assert.deepEqual([...writer.errors, ...reader.errors], [])
  })
})
