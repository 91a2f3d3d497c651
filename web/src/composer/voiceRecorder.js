// Press-and-hold voice recording with MediaRecorder: only the pointer that
// started a recording ends it, a recording stops by itself after 60 s, and
// the note goes to the chat it was started in.

import { ref } from 'vue'

export const VOICE_LIMIT_MS = 60000
export const MIN_VOICE_BYTES = 1024
export const unsupportedText = 'Запись аудио не поддерживается в этом браузере'
export const tooShortText = 'Запись слишком короткая'

const formats = ['audio/webm;codecs=opus', 'audio/ogg;codecs=opus', 'audio/mp4']

export function voiceFileName(type, at) {
  const extension = /ogg/i.test(type) ? 'ogg' : /mp4/i.test(type) ? 'm4a' : 'webm'
  return `voice-message-${at}.${extension}`
}

const pageServices = () => ({
  mediaDevices: globalThis.navigator?.mediaDevices,
  MediaRecorder: globalThis.MediaRecorder,
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (id) => globalThis.clearTimeout(id),
  now: () => Date.now(),
})

// `blocked()`: true while the button must not start (busy or editing).
// `send(file, conversation)` and `fail(error)` are the store's.
export function useVoiceRecorder({ blocked, conversation, send, fail, services = pageServices() }) {
  const recording = ref(false)
  let recorder = null
  let stream = null
  let chunks = []
  let pointerId = null
  let discard = false
  let released = false
  let timer = null
  let target = null
  let asking = false

  const stopStream = () => {
    for (const track of stream?.getTracks?.() ?? []) track.stop()
    stream = null
  }
  const clearTimer = () => {
    if (timer !== null) services.clearTimeout(timer)
    timer = null
  }
  const samePointer = (event) => pointerId === null || event?.pointerId === pointerId

  function finish() {
    const made = recorder
    recorder = null
    stopStream()
    recording.value = false
    clearTimer()
    if (discard || !chunks.length) return
    const reported = made?.mimeType ?? ''
    const type = reported.startsWith('audio/') ? reported : 'audio/webm'
    const data = new Blob(chunks, { type })
    chunks = []
    if (data.size < MIN_VOICE_BYTES) {
      fail(new Error(tooShortText))
      return
    }
    send(new File([data], voiceFileName(type, services.now()), { type }), target)
  }

  function stop() {
    if (recorder && recorder.state !== 'inactive') recorder.stop()
  }

  async function start() {
    const { mediaDevices, MediaRecorder } = services
    if (!mediaDevices?.getUserMedia || !MediaRecorder) throw new Error(unsupportedText)
    asking = true
    const granted = await mediaDevices.getUserMedia({ audio: true }).finally(() => (asking = false))
    if (discard || released) {
      for (const track of granted.getTracks()) track.stop()
      return
    }
    stream = granted
    const mimeType =
      formats.find((format) => MediaRecorder.isTypeSupported?.(format)) ?? 'audio/webm'
    chunks = []
    recorder = new MediaRecorder(stream, { mimeType })
    recorder.addEventListener('dataavailable', (event) => {
      if (event.data?.size) chunks.push(event.data)
    })
    recorder.addEventListener('stop', finish)
    recorder.start()
    recording.value = true
    timer = services.setTimeout(() => {
      timer = null
      stop()
    }, VOICE_LIMIT_MS)
  }

  function pointerDown(event) {
    if (event.button !== 0 || recorder || asking || pointerId !== null || blocked()) return
    event.preventDefault()
    pointerId = event.pointerId
    event.currentTarget?.setPointerCapture?.(event.pointerId)
    discard = false
    released = false
    target = conversation()
    start().catch((error) => {
      stopStream()
      recorder = null
      recording.value = false
      clearTimer()
      if (!discard) fail(error)
    })
  }

  function pointerUp(event) {
    if (!samePointer(event)) return
    pointerId = null
    released = true
    stop()
  }

  function pointerCancel(event) {
    if (!samePointer(event)) return
    pointerId = null
    discard = true
    stop()
  }

  function dispose() {
    discard = true
    clearTimer()
    stop()
    stopStream()
  }

  return { recording, pointerDown, pointerUp, pointerCancel, dispose }
}
