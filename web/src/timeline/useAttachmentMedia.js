// Object URLs of a message's attachments. The store shares one download of a
// path among all views showing it; this view lets go of its holds when it goes.
import { onBeforeUnmount, reactive, watch } from 'vue'

export function useAttachmentMedia(vm, attachments) {
  const urls = reactive(new Map())
  const failed = reactive(new Set())
  // One hold per id while it loads or is shown, so two requests for one
  // attachment share it.
  const holds = new Map()
  let removed = false

  function load(attachment) {
    const id = attachment.id
    if (urls.has(id)) return Promise.resolve(urls.get(id))
    const held = holds.get(id)
    if (held) return held.loaded
    const hold = vm.holdMedia(attachment.url)
    const entry = {
      release: hold.release,
      loaded: hold.loaded.then(
        (url) => {
          if (removed) return null
          urls.set(id, url)
          failed.delete(id)
          return url
        },
        (error) => {
          hold.release()
          if (holds.get(id) === entry) holds.delete(id)
          if (!removed) failed.add(id)
          throw error
        },
      ),
    }
    holds.set(id, entry)
    return entry.loaded
  }

  watch(
    // The addresses only, not every field of every attachment.
    () => attachments().filter((attachment) => attachment.url),
    (list) => {
      for (const attachment of list) load(attachment).catch(() => {})
    },
    { immediate: true },
  )

  onBeforeUnmount(() => {
    removed = true
    for (const hold of holds.values()) hold.release()
    holds.clear()
  })

  // Saves the file under its own name.
  async function download(attachment) {
    try {
      const url = await load(attachment)
      if (!url) return
      const anchor = document.createElement('a')
      anchor.href = url
      anchor.download = typeof attachment.file_name === 'string' ? attachment.file_name : ''
      document.body.append(anchor)
      anchor.click()
      anchor.remove()
    } catch {
      failed.add(attachment.id)
    }
  }

  return { urls, failed, download }
}
