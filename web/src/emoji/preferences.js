import { reactive, watch } from 'vue'

const STORAGE_KEY = 'zelta.emojiPreferences'

function defaultPreferences() {
  let motion = true
  try {
    if (typeof matchMedia === 'function') {
      motion = !matchMedia('(prefers-reduced-motion: reduce)').matches
    }
  } catch {
    // no media queries: animate
  }
  return { messages: motion, reactions: motion, large: true, loop: false }
}

export function loadEmojiPreferences(storage = globalThis.localStorage) {
  const preferences = defaultPreferences()
  try {
    const stored = JSON.parse(storage.getItem(STORAGE_KEY))
    for (const field of Object.keys(preferences)) {
      if (typeof stored?.[field] === 'boolean') preferences[field] = stored[field]
    }
  } catch {
    // unreadable or broken storage keeps the defaults
  }
  return preferences
}

function savePreferences(preferences, storage = globalThis.localStorage) {
  try {
    storage.setItem(STORAGE_KEY, JSON.stringify(preferences))
  } catch {
    // storage full or refused: the choice lasts for this page only
  }
}

export const emojiPreferences = reactive(loadEmojiPreferences())

watch(emojiPreferences, () => savePreferences({ ...emojiPreferences }), {
  deep: true,
  flush: 'sync',
})
