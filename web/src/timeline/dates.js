// Day and time texts of the rows, remembered per formatter and timestamp: the
// locale's formatting is slow, and every render of the list asks for all of them.
const CACHE_LIMIT = 5000
const caches = new WeakMap()

function remembered(format, at) {
  let cache = caches.get(format)
  if (!cache) caches.set(format, (cache = new Map()))
  const key = String(at)
  let text = cache.get(key)
  if (text === undefined) {
    if (cache.size >= CACHE_LIMIT) cache.clear()
    text = format(at)
    cache.set(key, text)
  }
  return text
}

export const dayText = (vm, at) => remembered(vm.formatDay, at)
export const timeText = (vm, at) => remembered(vm.formatTime, at)
