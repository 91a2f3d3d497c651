// The screens' speed goals, in Chromium, in one run:
// - first paint of the sign-in screen against a blank page built by the same toolchain;
// - from the sign-in reply to the sidebar painted with 200 conversations, against painting
//   a plain list of the same 200 names built by the same toolchain.
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { execFileSync } from 'node:child_process'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { launchBrowser, serveDist, startServer } from '../web/e2e/support/index.js'
import { hashPassword, nextId } from '../testing/chat-server/src/state.js'
import { addContacts, addMessage, directBetween } from '../testing/chat-server/src/world.js'

const ROUNDS = 15
const WARMUP = 3
const CONTACTS = 200
const here = (path) => fileURLToPath(new URL(path, import.meta.url))
const webDir = here('../web/')

const { build } = await import(pathToFileURL(join(webDir, 'node_modules/vite/dist/node/index.js')))

async function buildPage(name, outDir) {
  await build({
    root: here(`./screens-pages/${name}/`),
    base: './',
    configFile: false,
    logLevel: 'error',
    build: { outDir, emptyOutDir: true, modulePreload: { polyfill: false } },
  })
}

// A bench account with 200 contacts, each with one message.
async function seedContacts(state) {
  const passwordHash = await hashPassword('bench-pass-2024')
  const user = (email, name) => {
    const id = nextId(state, 'user')
    const record = {
      id,
      email,
      passwordHash,
      name,
      role: 'user',
      about: '',
      preview: true,
      avatarUrl: '',
      createdAt: Date.now(),
    }
    state.users.set(id, record)
    return record
  }
  const me = user('bench@quillet.local', 'Тест Производительности')
  for (let i = 1; i <= CONTACTS; i += 1) {
    const other = user(`contact${i}@quillet.local`, `Контакт номер ${i}`)
    addContacts(state, me.id, other.id)
    addMessage(state, {
      conversation_id: directBetween(state, me.id, other.id).id,
      sender_id: other.id,
      body: `Сообщение ${i}`,
    })
  }
  return { email: me.email, password: 'bench-pass-2024' }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

async function firstPaint(browser, url) {
  const page = await browser.newPage()
  await page.goto(url)
  const value = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const found = () => performance.getEntriesByName('first-contentful-paint')[0]
        const check = () => (found() ? resolve(found().startTime) : setTimeout(check, 10))
        check()
      }),
  )
  await page.close()
  return value
}

// The client: the time from the login reply reaching the page to the 200th row painted.
async function clientSidebar(browser, url, chat, account) {
  const context = await browser.newContext()
  await context.addInitScript(() => {
    const Original = WebSocket
    window.WebSocket = class extends Original {
      constructor(...args) {
        super(...args)
        this.addEventListener('message', (event) => {
          if (!window.signInReplyAt && String(event.data).includes('"token"'))
            window.signInReplyAt = performance.now()
        })
      }
    }
    // Checked in each frame's animation callbacks, before that frame paints: a task
    // queued there runs once it has painted, as after the reference's own callback.
    const watch = () => {
      if (document.querySelectorAll('.conversation-item').length >= 200) {
        setTimeout(() => (window.listPaintedAt = performance.now()))
      } else requestAnimationFrame(watch)
    }
    requestAnimationFrame(watch)
  })
  const page = await context.newPage()
  await page.goto(url)
  await page.locator('.connect-endpoint input').fill(chat.wsUrl)
  await page.getByRole('button', { name: 'Подключиться' }).click()
  const dialog = page.getByRole('dialog')
  await dialog.getByLabel('Электронная почта').fill(account.email)
  await dialog.getByLabel('Пароль', { exact: true }).fill(account.password)
  await dialog.getByRole('button', { name: 'Войти' }).click()
  await page.waitForFunction(() => window.listPaintedAt, null, { timeout: 30000 })
  const value = await page.evaluate(() => window.listPaintedAt - window.signInReplyAt)
  await context.close()
  return value
}

async function plainList(browser, url, chat, account) {
  const page = await browser.newPage()
  const query = new URLSearchParams({ ws: chat.wsUrl, ...account })
  await page.goto(`${url}?${query}`)
  await page.waitForFunction(() => window.listPaintedAt, null, { timeout: 30000 })
  const value = await page.evaluate(() => window.listPaintedAt - window.signInReplyAt)
  await page.close()
  return value
}

const work = await mkdtemp(join(tmpdir(), 'quillet-bench-'))
execFileSync('npm', ['run', 'build', '--silent'], { cwd: webDir, stdio: 'ignore' })
await buildPage('blank', join(work, 'blank'))
await buildPage('list', join(work, 'list'))

const chat = await startServer({ port: 0, seed: 'empty' })
const account = await seedContacts(chat.state)
// With the social network on, a desktop sign-in moves on to the feed right after the lists
// arrive, so the 200 rows would be a one-frame flash; off, the sidebar is the start view.
chat.state.settings.socialNetwork = false
const client = await serveDist()
const blank = await serveDist({ root: join(work, 'blank') })
const list = await serveDist({ root: join(work, 'list') })
const browser = await launchBrowser()

const rows = []
async function measure(name, subject, reference, target, unit = 'ms') {
  const a = []
  const b = []
  for (let round = 0; round < WARMUP + ROUNDS; round += 1) {
    const s = await subject()
    const r = await reference()
    if (round >= WARMUP) (a.push(s), b.push(r))
  }
  rows.push({ name, subject: median(a), reference: median(b), target, unit })
}

try {
  await measure(
    'screens: sign-in first paint',
    () => firstPaint(browser, `${client.url}/`),
    () => firstPaint(browser, `${blank.url}/`),
    1.3,
  )
  await measure(
    'screens: sign-in reply to 200 rows',
    () => clientSidebar(browser, `${client.url}/`, chat, account),
    () => plainList(browser, `${list.url}/`, chat, account),
    3,
  )
} finally {
  await browser.close()
  await Promise.all([client.close(), blank.close(), list.close(), chat.close()])
  await rm(work, { recursive: true, force: true })
}

const pad = (text, width) => String(text).padEnd(width)
console.log(
  `${pad('benchmark', 38)}${pad('subject', 12)}${pad('reference', 12)}${pad('ratio', 8)}target`,
)
let over = false
for (const row of rows) {
  const ratio = row.subject / row.reference
  const miss = ratio > row.target
  over ||= miss
  console.log(
    `${pad(row.name, 38)}${pad(`${row.subject.toFixed(1)} ${row.unit}`, 12)}${pad(`${row.reference.toFixed(1)} ${row.unit}`, 12)}${pad(ratio.toFixed(2), 8)}<= ${row.target}${miss ? '  OVER' : ''}`,
  )
}
process.exitCode = over ? 1 : 0
