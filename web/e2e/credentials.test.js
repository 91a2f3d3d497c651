// The browser's credential store in real Chromium: AES-GCM under a key that
// cannot be exported, key and ciphertexts in IndexedDB.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { copyFile, mkdtemp, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, serveDist } from './support/index.js'

const SOURCE = fileURLToPath(new URL('../src/connection/credentials.js', import.meta.url))

let root
let web
let browser

before(async () => {
  root = await mkdtemp(join(tmpdir(), 'quillet-credentials-'))
  await writeFile(join(root, 'index.html'), '<!doctype html><title>credentials</title>')
  await copyFile(SOURCE, join(root, 'credentials.js'))
  web = await serveDist({ root })
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
  await web?.close()
  await rm(root, { recursive: true, force: true })
})

async function openPage(context) {
  const page = await context.newPage()
  await page.goto(`${web.url}/index.html`)
  return page
}

// Runs `body` in the page with the module's `browserCredentials()` as `store`.
const inPage = (page, body, arg) =>
  page.evaluate(
    async ([source, arg]) => {
      const { browserCredentials } = await import('/credentials.js')
      const store = browserCredentials()
      return new Function('store', 'arg', `return (async () => { ${source} })()`)(store, arg)
    },
    [body, arg],
  )

describe('credential store in Chromium', () => {
  test('remember, recall and forget, surviving a reload of the page', async () => {
    const context = await browser.newContext()
    try {
      const page = await openPage(context)
      const id = 'wss://chat.example/ws\nanna@example.ru'
      await inPage(
        page,
        'await store.remember(arg, "пароль-1"); await store.remember(arg + "2", "other")',
        id,
      )
      assert.equal(await inPage(page, 'return store.recall(arg)', id), 'пароль-1')

      await page.reload()
      assert.equal(await inPage(page, 'return store.recall(arg)', id), 'пароль-1')
      assert.equal(await inPage(page, 'return store.recall(arg + "2")', id), 'other')
      assert.equal(await inPage(page, 'return store.recall("nobody")'), null)

      await inPage(page, 'await store.remember(arg, "пароль-2")', id)
      assert.equal(await inPage(page, 'return store.recall(arg)', id), 'пароль-2')
      await inPage(page, 'await store.forget(arg)', id)
      assert.equal(await inPage(page, 'return store.recall(arg)', id), null)
      assert.equal(await inPage(page, 'return store.recall(arg + "2")', id), 'other')
    } finally {
      await context.close()
    }
  })

  test('what is stored is a ciphertext under a key that cannot be exported', async () => {
    const context = await browser.newContext()
    try {
      const page = await openPage(context)
      await inPage(page, 'await store.remember("id-1", "very-secret-password")')
      const stored = await page.evaluate(async () => {
        const db = await new Promise((resolve, reject) => {
          const request = indexedDB.open('quillet-credentials')
          request.onsuccess = () => resolve(request.result)
          request.onerror = () => reject(request.error)
        })
        const read = (name, key) =>
          new Promise((resolve) => {
            const request = db.transaction(name).objectStore(name).get(key)
            request.onsuccess = () => resolve(request.result)
          })
        const key = await read('keys', 'aes-gcm')
        const secret = await read('secrets', 'id-1')
        let exported = 'exported'
        try {
          await crypto.subtle.exportKey('raw', key)
        } catch (error) {
          exported = error.name
        }
        return {
          extractable: key.extractable,
          algorithm: key.algorithm.name,
          exported,
          bytes: [...new Uint8Array(secret.data)],
          everything: JSON.stringify(localStorage) + document.cookie,
        }
      })
      assert.deepEqual(
        [stored.extractable, stored.algorithm, stored.exported],
        [false, 'AES-GCM', 'InvalidAccessError'],
      )
      const text = Buffer.from(stored.bytes).toString('latin1')
      assert.ok(!text.includes('very-secret-password'))
      assert.equal(stored.bytes.length, 'very-secret-password'.length + 16)
      assert.ok(!stored.everything.includes('very-secret-password'))
    } finally {
      await context.close()
    }
  })

  test('a ciphertext moved to another identity does not open', async () => {
    const context = await browser.newContext()
    try {
      const page = await openPage(context)
      const outcome = await inPage(
        page,
        `await store.remember("a", "secret-a")
         const db = await new Promise((resolve) => { const r = indexedDB.open('quillet-credentials'); r.onsuccess = () => resolve(r.result) })
         const entry = await new Promise((resolve) => { const r = db.transaction('secrets').objectStore('secrets').get('a'); r.onsuccess = () => resolve(r.result) })
         await new Promise((resolve) => { const t = db.transaction('secrets', 'readwrite'); t.objectStore('secrets').put(entry, 'b'); t.oncomplete = resolve })
         try { await store.recall('b'); return 'opened' } catch (error) { return error.name }`,
      )
      assert.equal(outcome, 'OperationError')
    } finally {
      await context.close()
    }
  })

  test('another browser profile sees none of it', async () => {
    const first = await browser.newContext()
    const second = await browser.newContext()
    try {
      await inPage(await openPage(first), 'await store.remember("shared-id", "mine")')
      assert.equal(await inPage(await openPage(second), 'return store.recall("shared-id")'), null)
    } finally {
      await first.close()
      await second.close()
    }
  })
})
