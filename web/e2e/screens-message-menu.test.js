// The message menu on the real page: the reaction panel and the command list float over the
// timeline as styled layers in both themes and at both sizes, and stay inside the window
// when opened at its edges.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { demoAccounts, useStack } from './support/index.js'
import { DESKTOP, HANDHELD, screenshot, setTheme, signIn } from './screens-support.js'

const { demo } = demoAccounts()
const stack = useStack()

const SIZES = [
  ['desktop', { viewport: DESKTOP }],
  ['handheld', { viewport: HANDHELD, hasTouch: true, isMobile: true }],
]

const box = (locator) => locator.evaluate((el) => el.getBoundingClientRect().toJSON())
const boxes = (locator) =>
  locator.evaluateAll((els) => els.map((el) => el.getBoundingClientRect().toJSON()))
const inside = (inner, outer) =>
  inner.left >= outer.left - 0.5 &&
  inner.right <= outer.right + 0.5 &&
  inner.top >= outer.top - 0.5 &&
  inner.bottom <= outer.bottom + 0.5

async function openTeam(page, mobile) {
  if (mobile) await page.locator('.tabs .tab-group').click()
  else await page.locator('.app-rail').getByRole('button', { name: 'Группы' }).click()
  await page.locator('.conversation-sidebar').getByText('Команда', { exact: true }).click()
  await page.locator('.timeline .message-row.own').first().waitFor()
}

// Opens the menu of the last own message as a right click at the given point would.
async function openMenu(page, point) {
  const row = page.locator('.timeline .message-row.own').last()
  if (point) {
    await row.evaluate((el, { x, y }) => {
      const init = { bubbles: true, cancelable: true, button: 2, clientX: x, clientY: y }
      el.dispatchEvent(new MouseEvent('contextmenu', init))
    }, point)
  } else await row.locator('.message-bubble').click({ button: 'right' })
  await page.locator('.message-context-menu').waitFor()
  await page.locator('.message-quick-reactions img').first().waitFor()
}

async function closeMenu(page) {
  await page.keyboard.press('Escape')
  await page.locator('.message-context-menu').waitFor({ state: 'detached' })
}

// The computed value a token gives a property, read from a probe element.
const token = (page, property, value) =>
  page.evaluate(
    ([property, value]) => {
      const probe = document.createElement('div')
      probe.style.setProperty(property, value)
      document.body.append(probe)
      const computed = getComputedStyle(probe).getPropertyValue(property)
      probe.remove()
      return computed
    },
    [property, value],
  )

describe('the message menu in Chromium', () => {
  test('panel and menu are styled layers with command rows and emoji inside their buttons', async () => {
    for (const [size, contextOptions] of SIZES) {
      const page = await stack.newPage({ path: '/', contextOptions })
      await signIn(page, demo)
      await openTeam(page, contextOptions.isMobile)
      for (const theme of ['light', 'dark']) {
        const where = `${size}, ${theme}`
        await setTheme(page, theme)
        await openMenu(page)
        const panel = page.locator('.message-reaction-panel')
        const menu = page.locator('.message-context-menu')

        const layers = await Promise.all(
          [panel, menu].map((layer) =>
            layer.evaluate((el) => {
              const style = getComputedStyle(el)
              return [style.position, style.backgroundColor, style.boxShadow !== 'none']
            }),
          ),
        )
        const surface = await token(page, 'background-color', 'var(--app-surface-raised)')
        for (const layer of layers) assert.deepEqual(layer, ['fixed', surface, true], where)
        assert.equal(await menu.evaluate((el) => getComputedStyle(el).borderTopStyle), 'solid')

        const panelBox = await box(panel)
        const menuBox = await box(menu)
        assert.ok(panelBox.bottom <= menuBox.top, `${where}: the panel stands above the menu`)
        assert.ok(menuBox.width >= 180, `${where}: menu ${menuBox.width} px wide`)

        // Commands: full-width rows one under another, without the browser's button frame.
        const items = menu.locator(':scope > button, .pin-menu-trigger')
        const looks = await items.evaluateAll((els) =>
          els.map((el) => {
            const style = getComputedStyle(el)
            return [style.backgroundColor, style.borderTopStyle, style.textAlign]
          }),
        )
        assert.ok(looks.length >= 5, `${where}: ${looks.length} commands`)
        for (const look of looks) assert.deepEqual(look, ['rgba(0, 0, 0, 0)', 'none', 'left'])
        const rows = await boxes(items)
        const inner = await menu.evaluate((el) => el.clientWidth)
        for (const [index, row] of rows.entries()) {
          assert.ok(row.width >= inner - 8, `${where}: command ${index} is ${row.width} px wide`)
          assert.ok(Math.abs(row.left - rows[0].left) < 1, `${where}: command ${index} aligned`)
          if (index > 0) assert.ok(row.top >= rows[index - 1].bottom - 0.5, `${where}: stacked`)
        }
        assert.equal(
          await menu.locator('.danger').evaluate((el) => getComputedStyle(el).color),
          theme === 'light' ? 'rgb(194, 59, 59)' : 'rgb(255, 143, 135)',
        )

        // Quick reactions: 32-px round buttons, each picture 24 px and inside its button.
        const quick = panel.locator('.message-quick-reactions button:not(.reaction-expand-button)')
        const buttons = await boxes(quick)
        const pictures = await boxes(quick.locator('.emoji-asset'))
        assert.equal(buttons.length, 7)
        for (const [index, button] of buttons.entries()) {
          assert.deepEqual([button.width, button.height], [32, 32], `${where}: button ${index}`)
          assert.deepEqual([pictures[index].width, pictures[index].height], [24, 24])
          assert.ok(inside(pictures[index], button), `${where}: picture ${index} in its button`)
        }
        for (const picture of await boxes(quick.locator('img'))) {
          assert.ok(inside(picture, panelBox), `${where}: picture ${picture.width} px in the panel`)
        }
        await screenshot(page, `message-menu-${size}-${theme}`)

        // The full grid: 7 columns 42 px below the panel's top, every picture in its cell.
        await panel.locator('.reaction-expand-button').click()
        const grid = page.getByRole('grid', { name: 'Все реакции' })
        await grid.waitFor()
        const gridBox = await box(grid)
        assert.equal(Math.round(gridBox.top - panelBox.top), 42, where)
        assert.equal(gridBox.width, 300, where)
        assert.equal(
          await grid.evaluate((el) => getComputedStyle(el).gridTemplateColumns.split(' ').length),
          7,
        )
        assert.deepEqual(
          await grid.evaluate((el) => [
            getComputedStyle(el).backgroundColor,
            getComputedStyle(el).borderTopStyle,
          ]),
          [surface, 'solid'],
          where,
        )
        const cells = await boxes(grid.getByRole('gridcell'))
        const cellPictures = await boxes(grid.locator('.emoji-asset'))
        assert.equal(cells.length, 30)
        for (const [index, cell] of cells.entries()) {
          assert.ok(
            inside(cellPictures[index], cell),
            `${where}: grid picture ${index} in its cell`,
          )
        }
        await screenshot(page, `message-menu-${size}-${theme}-all-reactions`)
        await closeMenu(page)
      }
      assert.deepEqual(page.errors, [])
    }
  })

  test('opened at the window edges, the panel, the grid and the menu stay inside it', async () => {
    for (const [size, contextOptions] of SIZES) {
      const { width, height } = contextOptions.viewport
      const page = await stack.newPage({ path: '/', contextOptions })
      await signIn(page, demo)
      await openTeam(page, contextOptions.isMobile)
      const corners = [
        ['bottom right', { x: width - 1, y: height - 1 }],
        ['top left', { x: 0, y: 0 }],
      ]
      for (const [corner, point] of corners) {
        const where = `${size}, ${corner}`
        await openMenu(page, point)
        await page.locator('.reaction-expand-button').click()
        const [panel, grid, menu] = await Promise.all(
          ['.message-reaction-panel', '.message-expanded-reactions', '.message-context-menu'].map(
            (selector) => box(page.locator(selector)),
          ),
        )
        const menuX = Math.min(point.x, width - 190)
        const menuY = Math.min(point.y, height - 250)
        assert.deepEqual([menu.left, menu.top], [menuX, menuY + 54], where)
        assert.equal(panel.top, menuY, where)
        const window = { left: 0, top: 0, right: width, bottom: height }
        assert.ok(inside(menu, window), `${where}: menu ${JSON.stringify(menu)}`)
        const margin = { left: 8, top: 0, right: width - 8, bottom: height }
        assert.ok(inside(panel, margin), `${where}: panel ${panel.left}..${panel.right}`)
        assert.ok(grid.left >= 8 && grid.right <= width - 8, `${where}: grid ${grid.left}`)
        await screenshot(page, `message-menu-${size}-${corner.replace(' ', '-')}`)
        await closeMenu(page)
      }
      assert.deepEqual(page.errors, [])
    }
  })
  test('a reaction chip is a rounded chip with its picture inside, not a browser button', async () => {
    const page = await stack.newPage({ path: '/', contextOptions: { viewport: DESKTOP } })
    await signIn(page, demo)
    await openTeam(page, false)
    await openMenu(page)
    await page.locator('.message-quick-reactions button[aria-label="👍"]').click()
    const chip = page.locator('.message-row.own').last().locator('.message-reactions button.mine')
    await chip.locator('img').waitFor()
    const look = await chip.evaluate((el) => {
      const style = getComputedStyle(el)
      return [style.borderTopStyle, parseFloat(style.borderTopLeftRadius) >= 12]
    })
    assert.deepEqual(look, ['solid', true])
    assert.equal(
      await chip.evaluate((el) => getComputedStyle(el).borderTopColor),
      await token(page, 'color', 'var(--app-link)'),
    )
    const picture = await box(chip.locator('img'))
    assert.deepEqual([picture.width, picture.height], [24, 24])
    assert.ok(inside(picture, await box(chip)), 'the picture stays inside its chip')
    for (const theme of ['light', 'dark']) {
      await setTheme(page, theme)
      await screenshot(page, `message-reaction-chip-${theme}`)
    }
    assert.deepEqual(page.errors, [])
  })
})
