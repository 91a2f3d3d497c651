import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { addContacts, directBetween } from '../../../testing/chat-server/src/world.js'
import { createStore, demoAccounts, startChatServer } from './testing.js'
import { encodeFileName, mediaAddress, mediaHolder, renamed, scaledSize } from './media.js'
import { httpBase } from './session.js'

const { demo } = demoAccounts()

describe('media paths stay on the server of the connection', () => {
  const base = 'https://chat.example.ru'
  test.each([
    ['/media/files/7', 'https://chat.example.ru/media/files/7'],
    ['/media/avatar/3?v=2', 'https://chat.example.ru/media/avatar/3?v=2'],
    ['//chat.example.ru/media/1', 'https://chat.example.ru//chat.example.ru/media/1'],
    ['/\\evil.example/x', 'https://chat.example.ru//evil.example/x'],
    ['/media/../files/1', 'https://chat.example.ru/files/1'],
    ['.evil.example/x', null],
    ['@evil.example/x', null],
    [':8443/media/1', null],
    ['https://evil.example/media/1', null],
    ['media/files/7', null],
    ['', null],
    [null, null],
    [{ toString: () => '/media/1' }, null],
  ])('%s → %s', (path, address) => {
    expect(mediaAddress(base, path)).toBe(address)
  })

  test.each([
    ['wss://chat.example.ru:8443/ws?x=1', '/media/1', 'https://chat.example.ru:8443/media/1'],
    ['ws://127.0.0.1:7474/ws', '@127.0.0.2/media/1', null],
    ['https://chat.example.ru/chat/ws', '/media/1', 'https://chat.example.ru/chat/media/1'],
    ['', '/media/1', null],
  ])('endpoint %s with %s → %s', (endpoint, path, address) => {
    expect(mediaAddress(httpBase(endpoint), path)).toBe(address)
  })
})

describe('file name header', () => {
  test.each([
    ['Отчёт.pdf', '0J7RgtGH0ZHRgi5wZGY='],
    ['a.txt', 'YS50eHQ='],
    ['😀', '8J+YgA=='],
    ['', ''],
  ])('%s → %s', (name, header) => {
    expect(encodeFileName(name)).toBe(header)
    expect(Buffer.from(header, 'base64').toString('utf8')).toBe(name)
  })

  test('a long name survives the chunking', () => {
    const name = 'ж'.repeat(40000)
    expect(Buffer.from(encodeFileName(name), 'base64').toString('utf8')).toBe(name)
  })
})

describe('picture preparation', () => {
  test.each([
    [4000, 3000, 1000, 750],
    [640, 480, 640, 480],
    [3000, 4000, 750, 1000],
    [5000, 2, 1000, 1],
  ])('%i × %i is drawn at %i × %i', (width, height, w, h) => {
    expect(scaledSize(width, height)).toEqual({ width: w, height: h })
  })

  test.each([
    ['photo.jpeg', 'webp', 'photo.webp'],
    ['archive.tar.gz', 'webp', 'archive.tar.webp'],
    ['noextension', 'webp', 'noextension.webp'],
    ['.hidden', 'png', '.hidden.png'],
  ])('%s renamed for %s is %s', (name, extension, result) => {
    expect(renamed(name, extension)).toBe(result)
  })
})

describe('shared object URLs of media', () => {
  // Downloads settled by hand; `revoked` lists the URLs let go.
  function holder() {
    const waiting = []
    const revoked = []
    const hold = mediaHolder(
      (path) => new Promise((resolve, reject) => waiting.push({ path, resolve, reject })),
      (url) => revoked.push(url),
    )
    return { hold, waiting, revoked }
  }
  const settle = () => new Promise((resolve) => setTimeout(resolve))

  test('one download for all holders, revoked after the last release', async () => {
    const { hold, waiting, revoked } = holder()
    const first = hold('/media/files/1')
    const second = hold('/media/files/1')
    expect(waiting.map((entry) => entry.path)).toEqual(['/media/files/1'])
    waiting[0].resolve('blob:1')
    expect(await first.loaded).toBe('blob:1')
    expect(await second.loaded).toBe('blob:1')
    first.release()
    first.release()
    expect(revoked).toEqual([])
    second.release()
    expect(revoked).toEqual(['blob:1'])
    // Held again after that: a new download.
    hold('/media/files/1')
    expect(waiting).toHaveLength(2)
  })

  test('a download that ends after its last holder left is revoked at once', async () => {
    const { hold, waiting, revoked } = holder()
    const held = hold('/media/files/2')
    held.release()
    waiting[0].resolve('blob:2')
    expect(await held.loaded).toBe(null)
    expect(revoked).toEqual(['blob:2'])
    // A hold taken after the release does not share the abandoned download.
    hold('/media/files/2')
    expect(waiting).toHaveLength(2)
  })

  test('a failed download is forgotten, so the next hold tries again', async () => {
    const { hold, waiting, revoked } = holder()
    const held = hold('/media/files/3')
    waiting[0].reject(new Error('Не удалось получить медиа'))
    await expect(held.loaded).rejects.toThrow('Не удалось получить медиа')
    const again = hold('/media/files/3')
    expect(waiting).toHaveLength(2)
    waiting[1].resolve('blob:3')
    expect(await again.loaded).toBe('blob:3')
    // The failed holder letting go later leaves the new download alone.
    held.release()
    await settle()
    expect(revoked).toEqual([])
  })

  test('a loader that throws at once fails the hold', async () => {
    const hold = mediaHolder(
      () => {
        throw new Error('Не удалось получить медиа')
      },
      () => {},
    )
    await expect(hold('/x').loaded).rejects.toThrow('Не удалось получить медиа')
  })
})

describe('uploads and downloads against the stand-in server', () => {
  let server, direct
  beforeAll(async () => {
    server = await startChatServer()
    const { demo: me, admin } = server.state.demo
    addContacts(server.state, me.id, admin.id)
    direct = directBetween(server.state, me.id, admin.id)
  })
  afterAll(() => server?.close())

  async function signedIn(options) {
    const made = createStore(options)
    Object.assign(made.vm, { endpoint: server.wsUrl, email: demo.email, password: demo.password })
    await made.vm.connect()
    await made.vm.authenticate('login')
    return made
  }
  // Uploads `body` straight to the server; resolves with its media path.
  async function uploaded(connection, name, type, body) {
    const response = await fetch(`${server.httpBase}/media/upload`, {
      method: 'POST',
      headers: {
        Authorization: `Bearer ${connection.token}`,
        'X-File-Name-Base64': encodeFileName(name),
        'Content-Type': type,
      },
      body,
    })
    return (await response.json()).url
  }
  const encoderGiving = (type) => async () => new Blob(['encoded'], { type })

  test('a picture is labelled with the type the encoder really wrote', async () => {
    const { vm } = await signedIn({ encodePicture: encoderGiving('image/png') })
    vm.selected = { id: 'x' }
    const picture = new File(['raw'], 'Фото.jpeg', { type: 'image/jpeg' })
    vm.pendingFiles.push({ file: picture, forceImage: true, separateMessage: false })
    vm.draft = 'x'
    await vm.send().catch(() => {})
    const stored = [...server.state.uploads.values()].at(-1)
    expect([stored.name, stored.type, stored.bytes.toString()]).toEqual([
      'Фото.png',
      'image/png',
      'encoded',
    ])
  })

  test('a picture the encoder cannot decode fails the send with the upload text', async () => {
    const undecodable = async () => {
      throw new DOMException('The source image could not be decoded.', 'InvalidStateError')
    }
    const { vm } = await signedIn({ encodePicture: undecodable })
    vm.selected = { id: direct.id, kind: 'direct' }
    const picture = new File(['<svg/>'], 'схема.svg', { type: 'image/svg+xml' })
    vm.pendingFiles.push({ file: picture, forceImage: true, separateMessage: false })
    const before = server.state.uploads?.size ?? 0
    await vm.send()
    expect(vm.messages[0]).toMatchObject({
      status: 'failed',
      failure_text: 'Не удалось загрузить файл',
    })
    expect(vm.pendingFiles.map((entry) => entry.file)).toEqual([picture])
    expect(server.state.uploads?.size ?? 0).toBe(before)
  })

  test('only pictures picked as pictures are re-encoded', async () => {
    const { vm } = await signedIn({ encodePicture: encoderGiving('image/webp') })
    vm.selected = { id: direct.id, kind: 'direct' }
    vm.pendingFiles.push(
      {
        file: new File(['a'], 'a.jpg', { type: 'image/jpeg' }),
        forceImage: false,
        separateMessage: true,
      },
      {
        file: new File(['b'], 'b.txt', { type: 'text/plain' }),
        forceImage: true,
        separateMessage: false,
      },
      {
        file: new File(['c'], 'c.jpg', { type: 'image/jpeg' }),
        forceImage: true,
        separateMessage: false,
      },
    )
    await vm.send()
    const names = [...server.state.uploads.values()]
      .slice(-3)
      .map((entry) => [entry.name, entry.type])
    expect(names).toEqual([
      ['b.txt', 'text/plain'],
      ['c.webp', 'image/webp'],
      ['a.jpg', 'image/jpeg'],
    ])
  })

  test('loadMedia downloads with the token of the live connection only', async () => {
    const { vm, connection } = await signedIn()
    const url = await uploaded(connection, 'голос.ogg', 'audio/ogg', 'OggS')
    const objectUrl = await vm.loadMedia(url)
    expect(objectUrl).toMatch(/^blob:/)
    const { resolveObjectURL } = await import('node:buffer')
    expect(await resolveObjectURL(objectUrl).text()).toBe('OggS')
    const download = server.control.http.at(-1)
    expect([download.path, download.headers.authorization]).toEqual([
      url,
      `Bearer ${connection.token}`,
    ])

    // An address being typed is not where the token goes.
    const before = server.control.http.length
    vm.endpoint = 'wss://elsewhere.example/ws'
    await vm.loadMedia(url)
    expect(server.control.http.length).toBe(before + 1)

    for (const path of ['@127.0.0.1:1/x', 'https://evil.example/x', '/media/files/424242']) {
      await expect(vm.loadMedia(path)).rejects.toThrow('Не удалось получить медиа')
    }
    expect(server.control.http.length).toBe(before + 2) // only the unknown file was asked for

    vm.resetSession()
    await expect(vm.loadMedia(url)).rejects.toThrow('Не удалось получить медиа')
    expect(server.control.http.length).toBe(before + 2)
  })

  test.each([
    ['a body cut off after the headers', { cut: true }],
    ['a refusal', { status: 502, body: 'Bad Gateway' }],
  ])('a download failing with %s rejects with the media text', async (_, fault) => {
    const { vm, connection } = await signedIn()
    const url = await uploaded(connection, 'видео.mp4', 'video/mp4', 'x'.repeat(5000))
    server.control.breakNextHttp('GET', url, fault)
    await expect(vm.loadMedia(url)).rejects.toThrow(/^Не удалось получить медиа$/)
    // A shared hold of the path is forgotten, so the next view downloads it again.
    server.control.breakNextHttp('GET', url, fault)
    await expect(vm.holdMedia(url).loaded).rejects.toThrow(/^Не удалось получить медиа$/)
    const again = vm.holdMedia(url)
    expect(await again.loaded).toMatch(/^blob:/)
    again.release()
  })

  test('holdMedia downloads a path once for its holders and revokes it after the last', async () => {
    const revoked = []
    const { vm, connection } = await signedIn({ revokeObjectURL: (url) => revoked.push(url) })
    const url = await uploaded(connection, 'озеро.webp', 'image/webp', 'RIFF')
    const before = server.control.http.length
    const holds = [vm.holdMedia(url), vm.holdMedia(url)]
    const [first, second] = await Promise.all(holds.map((hold) => hold.loaded))
    expect(first).toMatch(/^blob:/)
    expect(second).toBe(first)
    expect(server.control.http.slice(before).map((entry) => entry.path)).toEqual([url])
    holds[0].release()
    expect(revoked).toEqual([])
    holds[1].release()
    expect(revoked).toEqual([first])
  })
})
