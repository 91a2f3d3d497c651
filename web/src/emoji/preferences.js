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

// Reading `localStorage` itself throws where the browser refuses site storage,
// so it is looked up inside the guarded block.
export function loadEmojiPreferences(storage) {
  const preferences = defaultPreferences()
  try {
    const stored = JSON.parse((storage ?? globalThis.localStorage).getItem(STORAGE_KEY))
    for (const field of Object.keys(preferences)) {
      if (typeof stored?.[field] === 'boolean') preferences[field] = stored[field]
    }
  } catch {
    // unreadable or broken storage keeps the defaults
  }
  return preferences
}

function savePreferences(preferences) {
  try {
    globalThis.localStorage.setItem(STORAGE_KEY, JSON.stringify(preferences))
  } catch {
    // storage full or refused: the choice lasts for this page only
  }
}

export const emojiPreferences = reactive(loadEmojiPreferences())

watch(emojiPreferences, () => savePreferences({ ...emojiPreferences }), {
  deep: true,
  flush: 'sync',
})
