// The HTTP side of media: uploads (pictures re-encoded first), authorised
// downloads into object URLs and the backup download. The session token only
// ever goes to the server of the live connection.

import { httpBase } from './session.js'

export const mediaFailedText = 'Не удалось получить медиа'
export const uploadFailedText = 'Не удалось загрузить файл'

const PICTURE_EDGE = 1000
const PICTURE_QUALITY = 0.86
const NAME_CHUNK = 32768
// An upload with neither progress nor an answer for this long has stalled: a
// server that stopped reading or never replies. Far above any pause of a
// working link (a mobile hand-over, a proxy buffering the body), short enough
// not to leave the composer blocked; a slow upload that still moves is never
// cut off.
export const UPLOAD_IDLE_MS = 30_000

// The address of a server media path, or null unless it stays on the server's
// origin (a path like "@evil.example/x" would otherwise carry the token away).
export function mediaAddress(base, path) {
  if (!base || typeof path !== 'string' || !path.startsWith('/')) return null
  let origin, address
  try {
    origin = new URL(base).origin
    address = new URL(base + path)
  } catch {
    return null
  }
  if (origin === 'null' || address.origin !== origin) return null
  return address.href
}

// Standard base64 (with padding) of the name's UTF-8 bytes.
export function encodeFileName(name) {
  const bytes = new TextEncoder().encode(String(name ?? ''))
  let binary = ''
  for (let at = 0; at < bytes.length; at += NAME_CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(at, at + NAME_CHUNK))
  }
  return btoa(binary)
}

const extensionOf = (type) =>
  ({ 'image/webp': 'webp', 'image/png': 'png', 'image/jpeg': 'jpg' })[type] ?? 'bin'

export function renamed(name, extension) {
  const text = String(name ?? '')
  const dot = text.lastIndexOf('.')
  return `${dot > 0 ? text.slice(0, dot) : text}.${extension}`
}

// Size of a picture scaled to fit 1000 × 1000, never enlarged.
export function scaledSize(width, height) {
  const s = Math.min(1, PICTURE_EDGE / width, PICTURE_EDGE / height)
  return { width: Math.max(1, Math.round(width * s)), height: Math.max(1, Math.round(height * s)) }
}

// Decodes a picture for drawing. The bitmap decoder refuses SVG, which an
// image element renders; the URL lives until `done`.
async function decodePicture(file) {
  try {
    const bitmap = await createImageBitmap(file)
    return {
      source: bitmap,
      width: bitmap.width,
      height: bitmap.height,
      done: () => bitmap.close?.(),
    }
  } catch {
    // Not a bitmap format: try the image element.
  }
  const url = URL.createObjectURL(file)
  try {
    const image = new Image()
    image.src = url
    await image.decode()
    const { naturalWidth: width, naturalHeight: height } = image
    return { source: image, width, height, done: () => URL.revokeObjectURL(url) }
  } catch (error) {
    URL.revokeObjectURL(url)
    throw error
  }
}

// The browser's encoder: decode, draw scaled, encode as WebP. A canvas that
// cannot write WebP (WebKitGTK's gives PNG) hands back what it did write.
async function canvasEncode(file) {
  const picture = await decodePicture(file)
  try {
    const { width, height } = scaledSize(picture.width, picture.height)
    const canvas = document.createElement('canvas')
    canvas.width = width
    canvas.height = height
    canvas.getContext('2d').drawImage(picture.source, 0, 0, width, height)
    // An SVG that embeds outside content taints the canvas: toBlob throws.
    const blob = await new Promise((resolve) =>
      canvas.toBlob(resolve, 'image/webp', PICTURE_QUALITY),
    )
    if (!blob) throw new Error(uploadFailedText)
    return blob
  } finally {
    picture.done()
  }
}

// Object URLs shared by every view of one media item: downloaded once, revoked
// when the last view lets go. A failed download is forgotten, so the next hold
// tries again; a download that ends after its last holder left is revoked.
export function mediaHolder(load, revoke) {
  const entries = new Map()

  function start(key, path) {
    const entry = { holders: 0, url: null }
    let download
    try {
      download = Promise.resolve(load(path))
    } catch (error) {
      download = Promise.reject(error)
    }
    entry.loaded = download.then(
      (url) => {
        if (entry.holders > 0) return (entry.url = url)
        revoke(url)
        return null
      },
      (error) => {
        if (entries.get(key) === entry) entries.delete(key)
        throw error
      },
    )
    entries.set(key, entry)
    return entry
  }

  return function hold(key, path = key) {
    const entry = entries.get(key) ?? start(key, path)
    entry.holders += 1
    let held = true
    return {
      loaded: entry.loaded,
      release() {
        if (!held) return
        held = false
        entry.holders -= 1
        if (entry.holders > 0) return
        if (entries.get(key) === entry) entries.delete(key)
        if (entry.url) revoke(entry.url)
      },
    }
  }
}

// POSTs `body` and resolves with { ok, text } of the reply. Every sign of life
// (bytes of the body sent, the reply's headers, bytes of its body) restarts the
// idle timer; when it runs out the request is aborted, so no late reply counts.
function postWatched(XHR, timers, address, headers, body, idle) {
  return new Promise((resolve, reject) => {
    const request = new XHR()
    let timer = null
    const stop = () => timers.clearTimeout(timer)
    const fail = () => {
      stop()
      reject(new Error(uploadFailedText))
    }
    const alive = () => {
      stop()
      timer = timers.setTimeout(() => {
        request.abort()
        fail()
      }, idle)
    }
    request.open('POST', address)
    for (const [name, value] of Object.entries(headers)) request.setRequestHeader(name, value)
    request.upload.onprogress = alive
    request.onreadystatechange = alive
    request.onprogress = alive
    request.onload = () => {
      stop()
      resolve({ ok: request.status >= 200 && request.status < 300, text: request.responseText })
    }
    request.onerror = fail
    request.onabort = fail
    request.send(body)
    alive()
  })
}

// The same through fetch, where there is no XMLHttpRequest (Node): fetch cannot
// report upload progress, so the idle limit bounds the whole exchange.
async function postBounded(fetch, timers, address, headers, body, limit) {
  const abort = new AbortController()
  const timer = timers.setTimeout(() => abort.abort(), limit)
  try {
    const response = await fetch(address, { method: 'POST', headers, body, signal: abort.signal })
    return { ok: response.ok, text: await response.text() }
  } catch {
    throw new Error(uploadFailedText)
  } finally {
    timers.clearTimeout(timer)
  }
}

export function installMedia(vm, ctx) {
  const encode = ctx.encodePicture ?? canvasEncode

  // The HTTP base of the connected server, never of an address being edited.
  const liveBase = () =>
    vm.connected && vm.connectedEndpoint ? httpBase(vm.connectedEndpoint) : ''
  const authorization = () => ({ Authorization: `Bearer ${ctx.connection.token}` })

  async function preparePicture(file, force) {
    if (force !== true || !String(file?.type ?? '').startsWith('image/')) return file
    let blob
    try {
      blob = await encode(file)
    } catch {
      // A picture the browser cannot decode or draw is not sent at all.
      throw new Error(uploadFailedText)
    }
    // The file is labelled with the type the encoder really wrote.
    const type = blob.type || 'image/webp'
    return new File([blob], renamed(file.name, extensionOf(type)), { type })
  }

  async function uploadFile(file, forceImage, purpose) {
    const prepared = await preparePicture(file, forceImage)
    const base = liveBase()
    if (!base || !ctx.connection.token) throw new Error(uploadFailedText)
    const query = purpose ? `?purpose=${encodeURIComponent(purpose)}` : ''
    const address = `${base}/media/upload${query}`
    const headers = {
      ...authorization(),
      'X-File-Name-Base64': encodeFileName(prepared.name),
      'Content-Type': prepared.type || 'application/octet-stream',
    }
    const idle = ctx.delays.uploadIdle ?? UPLOAD_IDLE_MS
    const { ok, text } = ctx.XMLHttpRequest
      ? await postWatched(ctx.XMLHttpRequest, ctx.timers, address, headers, prepared, idle)
      : await postBounded(ctx.fetch, ctx.timers, address, headers, prepared, idle)
    if (!ok) throw new Error(text.trim() || uploadFailedText)
    // A success whose body is no upload record (a proxy's page, a cut reply)
    // names no file to attach.
    let reply = null
    try {
      reply = JSON.parse(text)
    } catch {
      // not JSON: no id
    }
    if (reply?.id === undefined || reply.id === null) throw new Error(uploadFailedText)
    return reply.id
  }

  async function loadMedia(path) {
    const address = mediaAddress(liveBase(), path)
    if (!address || !ctx.connection.token) throw new Error(mediaFailedText)
    let body
    try {
      const response = await ctx.fetch(address, { headers: authorization() })
      if (!response.ok) throw new Error(mediaFailedText)
      // The body can still fail after the headers: a connection lost mid-way.
      body = await response.blob()
    } catch {
      throw new Error(mediaFailedText)
    }
    return ctx.createObjectURL(body)
  }

  // A view's hold on a media path: `loaded` resolves with the object URL shared
  // by all views of it; `release` when the view goes. The address is the key,
  // so one path on two servers is two items.
  const holder = mediaHolder(
    (path) => vm.loadMedia(path),
    (url) => ctx.revokeObjectURL(url),
  )
  const holdMedia = (path) => holder(`${liveBase()} ${path}`, path)

  async function fetchBackup(name) {
    const base = liveBase()
    if (!base || !ctx.connection.token) throw new Error(mediaFailedText)
    return ctx.fetch(`${base}/media/backups/${encodeURIComponent(name)}`, {
      headers: authorization(),
      redirect: 'error',
      cache: 'no-store',
    })
  }

  ctx.media = { uploadFile, preparePicture }
  Object.assign(vm, { loadMedia, holdMedia, fetchBackup })
}
