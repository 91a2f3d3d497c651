// The composer in the built client: sign in through the sign-in screen, open a
// chat from the sidebar and write; the composer is there only where one may post.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import sharp from 'sharp'
import { createConversation } from '../../testing/chat-server/src/world.js'
import { demoAccounts, useStack } from './support/index.js'
import { DESKTOP, signIn } from './screens-support.js'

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
})
