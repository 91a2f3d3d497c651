import { afterEach, describe, expect, test, vi } from 'vitest'
import { tooShortText, unsupportedText, useVoiceRecorder, voiceFileName } from './voiceRecorder.js'

// A recorder that behaves like the browser's: chunks on stop, then "stop".
function fakeRecorderClass({ supported = ['audio/webm;codecs=opus'], reports, bytes = 4096 } = {}) {
  return class FakeRecorder extends EventTarget {
    static isTypeSupported = (type) => supported.includes(type)
    static made = []
    constructor(stream, { mimeType }) {
      super()
      this.mimeType = reports ?? mimeType
      this.state = 'inactive'
      FakeRecorder.made.push(this)
    }
    start() {
      this.state = 'recording'
    }
    stop() {
      this.state = 'inactive'
      const data = Object.assign(new Event('dataavailable'), {
        data: new Blob([new Uint8Array(bytes)]),
      })
      this.dispatchEvent(data)
      this.dispatchEvent(new Event('stop'))
    }
  }
}

function setup({ Recorder = fakeRecorderClass(), grant } = {}) {
  vi.useFakeTimers()
  const tracks = []
  const sent = []
  const failures = []
  let answer
  const mediaDevices = {
    getUserMedia: () =>
      grant === 'later' ? new Promise((resolve) => (answer = resolve)) : Promise.resolve(stream()),
  }
  const stream = () => {
    const track = { stopped: false, stop: () => (track.stopped = true) }
    tracks.push(track)
    return { getTracks: () => [track] }
  }
  let chat = { id: 1 }
  const voice = useVoiceRecorder({
    blocked: () => false,
    conversation: () => chat,
    send: (file, conversation) => sent.push({ file, conversation }),
    fail: (error) => failures.push(error.message ?? error.name),
    services: {
      mediaDevices,
      MediaRecorder: Recorder,
      setTimeout,
      clearTimeout,
      now: () => 1700000000000,
    },
  })
  const press = (pointerId = 1, button = 0) =>
    voice.pointerDown({ button, pointerId, preventDefault() {}, currentTarget: null })
  return {
    voice,
    press,
    release: (pointerId = 1) => voice.pointerUp({ pointerId }),
    cancel: (pointerId = 1) => voice.pointerCancel({ pointerId }),
    sent,
    failures,
    tracks,
    grantNow: () => answer(stream()),
    switchTo: (id) => (chat = { id }),
    Recorder,
  }
}
const settle = () => vi.advanceTimersByTimeAsync(0)

afterEach(() => vi.useRealTimers())

describe('voice recording', () => {
  test('press and release sends one note to the chat it started in', async () => {
    const run = setup()
    run.press()
    await settle()
    expect(run.voice.recording.value).toBe(true)
    run.switchTo(2)
    run.release()
    expect(run.voice.recording.value).toBe(false)
    expect(run.sent).toHaveLength(1)
    expect(run.sent[0].conversation).toEqual({ id: 1 })
    expect(run.sent[0].file.name).toBe('voice-message-1700000000000.webm')
    expect(run.sent[0].file.type).toBe('audio/webm;codecs=opus')
    expect(run.tracks.every((track) => track.stopped)).toBe(true)
  })

  test('at 60 s the recording stops and is sent; the later release does nothing', async () => {
    const run = setup()
    run.press()
    await settle()
    await vi.advanceTimersByTimeAsync(59999)
    expect(run.sent).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(run.sent).toHaveLength(1)
    run.release()
    expect(run.sent).toHaveLength(1)
  })

  test('a release before the microphone answers records nothing', async () => {
    const run = setup({ grant: 'later' })
    run.press()
    run.release()
    run.grantNow()
    await settle()
    expect(run.Recorder.made).toHaveLength(0)
    expect(run.tracks[0].stopped).toBe(true)
    expect([run.sent, run.failures]).toEqual([[], []])
  })

  test('only the pointer that started it ends it; cancel and removal discard', async () => {
    const run = setup()
    run.press(7)
    await settle()
    run.release(8)
    expect(run.voice.recording.value).toBe(true)
    run.cancel(7)
    expect(run.voice.recording.value).toBe(false)
    run.press(9)
    await settle()
    run.voice.dispose()
    expect(run.sent).toEqual([])
    expect(run.tracks.every((track) => track.stopped)).toBe(true)
  })

  test.each([
    [
      { supported: ['audio/ogg;codecs=opus'] },
      'voice-message-1700000000000.ogg',
      'audio/ogg;codecs=opus',
    ],
    [{ supported: ['audio/mp4'] }, 'voice-message-1700000000000.m4a', 'audio/mp4'],
    [{ supported: [], reports: '' }, 'voice-message-1700000000000.webm', 'audio/webm'],
    [{ supported: [], reports: 'video/webm' }, 'voice-message-1700000000000.webm', 'audio/webm'],
  ])('recorder %o gives %s of type %s', async (options, name, type) => {
    const run = setup({ Recorder: fakeRecorderClass(options) })
    run.press()
    await settle()
    run.release()
    expect([run.sent[0].file.name, run.sent[0].file.type]).toEqual([name, type])
  })

  test('under 1024 bytes is too short; no recorder is unsupported', async () => {
    const short = setup({ Recorder: fakeRecorderClass({ bytes: 1023 }) })
    short.press()
    await settle()
    short.release()
    expect([short.sent, short.failures]).toEqual([[], [tooShortText]])

    const none = setup({ Recorder: null })
    none.press()
    await settle()
    expect(none.failures).toEqual([unsupportedText])
    expect(none.voice.recording.value).toBe(false)
  })

  test('a secondary button starts nothing', async () => {
    const run = setup()
    run.press(1, 2)
    await settle()
    expect(run.voice.recording.value).toBe(false)
  })

  test('file names follow the recorded type', () => {
    expect(voiceFileName('audio/ogg', 5)).toBe('voice-message-5.ogg')
    expect(voiceFileName('audio/mp4;codecs=mp4a', 5)).toBe('voice-message-5.m4a')
    expect(voiceFileName('audio/webm', 5)).toBe('voice-message-5.webm')
  })
})
