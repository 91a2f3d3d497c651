// Uploads and authorised downloads. Uploads live in memory; a file is served
// back only to its owner and to readers of a conversation whose message carries it.
import { canRead, findConversation, world } from '../world.js'
import { nextId } from '../state.js'

export const MAX_UPLOAD_BYTES = 32 * 1024 * 1024
const FILES_PATH = '/media/files/'
const PURPOSES = new Set(['', 'file', 'avatar'])

export function uploads(state) {
  state.uploads ??= new Map() // id -> { id, ownerId, name, type, bytes, purpose }
  return state.uploads
}

export const fileUrl = (id) => `${FILES_PATH}${id}`

// The `Attachment` record of an upload.
export function attachmentOf(upload) {
  return {
    id: upload.id,
    url: fileUrl(upload.id),
    file_name: upload.name,
    mime_type: upload.type,
    size_bytes: upload.bytes.length,
  }
}

export function findUpload(state, id) {
  const list = uploads(state)
  return list.get(id) ?? list.get(Number(id)) ?? null
}

// Strict standard base64 of UTF-8 text; null for anything else.
function decodeName(header) {
  const text = String(header ?? '')
  if (!text || text.length % 4 !== 0 || !/^[A-Za-z0-9+/]+={0,2}$/.test(text)) return null
  const bytes = Buffer.from(text, 'base64')
  const name = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true })
  try {
    return name.decode(bytes)
  } catch {
    return null
  }
}

// Failures are plain texts (the client shows a response's text).
function refuse(res, status, code) {
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' })
  res.end(code)
}

function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const chunks = []
    let size = 0
    req.on('data', (chunk) => {
      size += chunk.length
      if (size > limit) {
        reject(Object.assign(new Error('too large'), { tooLarge: true }))
        req.destroy()
        return
      }
      chunks.push(chunk)
    })
    req.on('end', () => resolve(Buffer.concat(chunks)))
    req.on('error', reject)
  })
}

function mayRead(state, upload, userId) {
  if (upload.ownerId === userId) return true
  for (const message of world(state).messages.values()) {
    if (!message.attachments.some((entry) => entry.id === upload.id)) continue
    if (canRead(state, findConversation(state, message.conversation_id), userId)) return true
  }
  return false
}

export default function register(server) {
  server.route('POST', '/media/upload', async ({ state, req, res, url, user }) => {
    if (!user) return refuse(res, 401, 'authenticate_first')
    const purpose = url.searchParams.get('purpose') ?? ''
    if (!PURPOSES.has(purpose)) return refuse(res, 400, 'invalid_upload_purpose')
    const name = decodeName(req.headers['x-file-name-base64'])
    if (name === null || !name.trim()) return refuse(res, 400, 'invalid_file_name')
    let bytes
    try {
      bytes = await readBody(req, MAX_UPLOAD_BYTES)
    } catch (error) {
      return refuse(res, error.tooLarge ? 413 : 400, 'file_too_large')
    }
    const upload = {
      id: nextId(state, 'upload'),
      ownerId: user.id,
      name,
      type: String(req.headers['content-type'] || 'application/octet-stream'),
      bytes,
      purpose,
    }
    uploads(state).set(upload.id, upload)
    return { status: 200, body: { id: upload.id, url: fileUrl(upload.id) } }
  })

  server.route('GET', FILES_PATH, ({ state, res, url, user }) => {
    if (!user) return refuse(res, 401, 'authenticate_first')
    const upload = findUpload(state, url.pathname.slice(FILES_PATH.length))
    if (!upload || !mayRead(state, upload, user.id)) {
      return refuse(res, 404, 'attachment_unavailable_or_expired')
    }
    res.writeHead(200, {
      'Content-Type': upload.type,
      'Content-Length': upload.bytes.length,
      'Cache-Control': 'private, no-store',
      'X-Content-Type-Options': 'nosniff',
    })
    res.end(upload.bytes)
  })
}
