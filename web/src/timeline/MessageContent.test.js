// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { viewStore } from '../screens/testStore.js'
import LinkCard from './LinkCard.vue'
import MessageContent from './MessageContent.js'
import { pinchZoom } from './pinch.js'

let wrapper
let revoked
afterEach(() => wrapper?.unmount())
beforeEach(() => {
  revoked = []
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => revoked.push(url))
})

// Downloads that a test settles by hand, per media path.
function downloads() {
  const waiting = new Map()
  const calls = []
  return {
    calls,
    loadMedia(path) {
      calls.push(path)
      return new Promise((resolve, reject) => waiting.set(path, { resolve, reject }))
    },
    succeed: (path) => waiting.get(path).resolve(`blob:${path}`),
    fail: (path) => waiting.get(path).reject(new Error('Не удалось получить медиа')),
  }
}

function content(message, media = downloads()) {
  const vm = viewStore({ loadMedia: media.loadMedia })
  wrapper = mount(MessageContent, {
    props: { message, vm },
    global: { plugins: [ElementPlus] },
    attachTo: document.body,
  })
  return media
}

const picture = (id) => ({
  id,
  url: `/media/files/${id}`,
  file_name: `p${id}.webp`,
  mime_type: 'image/webp',
  size_bytes: 2048,
})
const buttonTexts = () => wrapper.findAll('.message-file-download').map((b) => b.text())

describe('attachments', () => {
  it('shows two loaded pictures as a gallery, and one failed as a file card to retry', async () => {
    const media = content({ id: 1, attachments: [picture(1), picture(2)] })
    expect(media.calls).toEqual(['/media/files/1', '/media/files/2'])
    media.succeed('/media/files/1')
    media.succeed('/media/files/2')
    await flushPromises()
    expect(wrapper.findAll('.message-image-gallery .gallery-tile')).toHaveLength(2)

    wrapper.unmount()
    const second = content({ id: 1, attachments: [picture(1), picture(2)] })
    second.succeed('/media/files/1')
    second.fail('/media/files/2')
    await flushPromises()
    expect(wrapper.find('.message-image-gallery').exists()).toBe(false)
    expect(wrapper.find('.message-image-single').exists()).toBe(true)
    expect(buttonTexts()).toEqual(['Повторить скачивание'])

    await wrapper.get('.message-file-download').trigger('click')
    expect(second.calls.filter((path) => path === '/media/files/2')).toHaveLength(2)
    second.succeed('/media/files/2')
    await flushPromises()
    expect(wrapper.findAll('.message-image-gallery .gallery-tile')).toHaveLength(2)
  })

  it('draws a PNG as a file, a voice note as audio, a voice note without type as a file', async () => {
    const media = content({
      id: 1,
      attachments: [
        { id: 1, url: '/m/1', file_name: 'схема.png', mime_type: 'image/png', size_bytes: 1024 },
        { id: 2, url: '/m/2', file_name: 'voice-message-1.webm', mime_type: 'video/webm' },
        {
          id: 3,
          url: '/m/3',
          file_name: 'voice-message-2.webm',
          mime_type: 'application/octet-stream',
        },
        { id: 4, url: '/m/4', file_name: 'clip.mp4', mime_type: 'video/mp4' },
      ],
    })
    for (const path of media.calls) media.succeed(path)
    await flushPromises()
    expect(wrapper.findAll('audio.message-audio')).toHaveLength(1)
    expect(wrapper.findAll('video.message-video')).toHaveLength(1)
    expect(wrapper.findAll('.message-file-name').map((name) => name.text())).toEqual([
      'схема.png',
      'voice-message-2.webm',
    ])
    expect(wrapper.get('.message-file-size').text()).toBe('1 Кб')
  })

  it('turns a video that cannot play into a file card with the reason', async () => {
    const media = content({
      id: 1,
      attachments: [{ id: 4, url: '/m/4', file_name: 'c.mp4', mime_type: 'video/mp4' }],
    })
    media.succeed('/m/4')
    await flushPromises()
    const video = wrapper.get('video').element
    Object.defineProperty(video, 'error', { value: { code: 3 } })
    video.dispatchEvent(new Event('error'))
    await flushPromises()
    expect(wrapper.find('video').exists()).toBe(false)
    expect(wrapper.get('.message-file-card [role="status"]').text()).toBe(
      'Не удалось декодировать видео',
    )
  })

  it('does not fetch a file still being uploaded and offers no download yet', async () => {
    const media = content({
      id: 'pending-1',
      attachments: [
        { id: 9, file_name: 'отчёт.pdf', mime_type: 'application/pdf', size_bytes: 10 },
      ],
    })
    await flushPromises()
    expect(media.calls).toEqual([])
    expect(wrapper.get('.message-file-download').attributes('disabled')).toBeDefined()
    expect(buttonTexts()).toEqual(['Скачать'])
  })

  it('revokes its object URLs when removed, and a late download at once', async () => {
    const media = content({ id: 1, attachments: [picture(1), picture(2)] })
    media.succeed('/media/files/1')
    await flushPromises()
    wrapper.unmount()
    wrapper = null
    expect(revoked).toEqual(['blob:/media/files/1'])
    media.succeed('/media/files/2')
    await flushPromises()
    expect(revoked).toEqual(['blob:/media/files/1', 'blob:/media/files/2'])
  })

  it('shows a file name with markup in it as text', async () => {
    content({ id: 1, attachments: [{ id: 1, file_name: '<b>x</b>.txt', mime_type: 'text/plain' }] })
    await flushPromises()
    expect(wrapper.get('.message-file-name').text()).toBe('<b>x</b>.txt')
    expect(wrapper.find('.message-file-name b').exists()).toBe(false)
  })
})

describe('link card', () => {
  const card = (fields, props = {}) => {
    wrapper = mount(LinkCard, { props: { card: fields, ...props } })
    return wrapper
  }
  const base = {
    url: 'https://example.org/статья',
    title: '<img src=x onerror=alert(1)>Заголовок',
    description: 'Описание',
    site: 'Пример',
    image: 'data:image/jpeg;base64,/9j/AAAA',
  }

  it('shows the server texts as text, with the JPEG picture', () => {
    card(base)
    const link = wrapper.get('a.link-card')
    expect(link.attributes('href')).toBe('https://example.org/%D1%81%D1%82%D0%B0%D1%82%D1%8C%D1%8F')
    expect(link.attributes('rel')).toBe('noopener noreferrer')
    expect(wrapper.get('strong').text()).toBe('<img src=x onerror=alert(1)>Заголовок')
    expect(wrapper.findAll('img')).toHaveLength(1)
    expect(wrapper.get('small').text()).toBe('example.org · Пример')
    expect(wrapper.get('.copy > span').text()).toBe('Описание')
  })

  it.each([
    ['a PNG data URL', { image: 'data:image/png;base64,AAAA' }],
    ['an https address', { image: 'https://example.org/a.jpg' }],
  ])('draws no picture for %s', (_, fields) => {
    card({ ...base, ...fields })
    expect(wrapper.find('img').exists()).toBe(false)
  })

  it.each([
    'ftp://example.org/',
    'javascript:alert(1)',
    'https://user:pw@example.org/',
    'https://user@example.org/',
    'нет',
  ])('draws nothing for %s', (url) => {
    card({ ...base, url })
    expect(wrapper.find('a').exists()).toBe(false)
  })

  it('compact: no site and no description line', () => {
    card(base, { compact: true })
    expect(wrapper.get('a').classes()).toContain('compact')
    expect(wrapper.get('small').text()).toBe('example.org')
    expect(wrapper.find('.copy > span').exists()).toBe(false)
  })
})

describe('pinch zoom on the viewer canvas', () => {
  it('follows two fingers from the picture scale, and stops when released', () => {
    const canvas = document.createElement('div')
    const picture = document.createElement('img')
    Object.defineProperty(picture, 'naturalWidth', { value: 640 })
    canvas.append(picture)
    document.body.append(canvas)
    const zooms = []
    const release = pinchZoom(canvas, {
      picture: () => picture,
      zoom: (value) => zooms.push(value),
    })
    const fingers = (type, apart) => {
      const event = new Event(type)
      event.touches = [
        { clientX: 0, clientY: 0 },
        { clientX: apart, clientY: 0 },
      ]
      canvas.dispatchEvent(event)
    }
    fingers('touchstart', 100)
    fingers('touchmove', 300)
    fingers('touchmove', 50)
    canvas.dispatchEvent(new Event('touchend'))
    fingers('touchmove', 900)
    release()
    fingers('touchstart', 100)
    fingers('touchmove', 900)
    expect(zooms).toEqual([3, 1])
    canvas.remove()
  })
})
