import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { demoAccounts, useStack } from './support/index.js'
import { DESKTOP, signIn } from './screens-support.js'

const { demo } = demoAccounts()
const stack = useStack()

describe('rail and sidebar in Chromium', () => {
  test('the rail names the hovered section in a tooltip to its right', async () => {
    const page = await stack.newPage({ path: '/', contextOptions: { viewport: DESKTOP } })
    await signIn(page, demo)
    const rail = page.locator('.app-rail')
    for (const name of ['Контакты', 'Группы']) {
      const button = rail.getByRole('button', { name })
      await button.hover()
      const tip = page.getByRole('tooltip', { name })
      await tip.waitFor()
      // Wait for the tip to be placed (it fades in at its place).
      await page.waitForFunction(() =>
        document.getAnimations().every((animation) => animation.playState !== 'running'),
      )
      const [from, to] = [await button.boundingBox(), await tip.boundingBox()]
      assert.ok(to.x >= from.x + from.width, `${name}: the tip starts right of the button`)
      const middle = (box) => box.y + box.height / 2
      assert.ok(Math.abs(middle(to) - middle(from)) < 2, `${name}: the tip is level with it`)
    }
    await page.mouse.move(DESKTOP.width - 1, DESKTOP.height - 1)
    await page.getByRole('tooltip').waitFor({ state: 'hidden' })
    assert.deepEqual(page.errors, [])
  })

  test('a row opens with Enter and its menu opens from the keyboard at the row', async () => {
    const page = await stack.newPage({ path: '/', contextOptions: { viewport: DESKTOP } })
    await signIn(page, demo)
    await page.locator('.app-rail').getByRole('button', { name: 'Контакты' }).click()
    const row = page.locator('.conversation-item', { hasText: 'Анна Смирнова' })
    await row.locator('.conversation-item-main').focus()
    await page.keyboard.press('Enter')
    await page.locator('.chat-header-copy strong', { hasText: 'Анна Смирнова' }).waitFor()
    await page.keyboard.press('Shift+F10')
    const menu = page.getByRole('menu')
    await menu.getByRole('menuitem', { name: 'Удалить контакт' }).waitFor()
    const [box, place] = [await row.boundingBox(), await menu.boundingBox()]
    assert.ok(place.x >= box.x && place.y >= box.y, 'the menu opens over the row')
    await page.keyboard.press('Escape')
    await menu.waitFor({ state: 'detached' })
    assert.deepEqual(page.errors, [])
  })
})
