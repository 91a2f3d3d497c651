// Object URLs of a message's attachments, loaded through the store's
// authorised download and revoked when the view goes.
import { onBeforeUnmount, reactive, watch } from 'vue'

export function useAttachmentMedia(vm, attachments) {
  const urls = reactive(new Map())
  const failed = reactive(new Set())
  // One load per id, so two requests for one attachment share a download.
  const loads = new Map()
  let removed = false

  function load(attachment) {
    const id = attachment.id
    if (urls.has(id)) return Promise.resolve(urls.get(id))
    if (loads.has(id)) return loads.get(id)
    let download
    try {
      download = Promise.resolve(vm.loadMedia(attachment.url))
    } catch (error) {
      download = Promise.reject(error)
    }
    const loading = download
      .then(
        (url) => {
          if (removed) {
            URL.revokeObjectURL(url)
            return null
          }
          urls.set(id, url)
          failed.delete(id)
          return url
        },
        (error) => {
          if (!removed) failed.add(id)
          throw error
        },
      )
      .finally(() => loads.delete(id))
    loads.set(id, loading)
    return loading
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
    for (const url of urls.values()) URL.revokeObjectURL(url)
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
