import { ref } from 'vue'
import { categoryIds, spriteSetOf, spriteSheetUrl } from './code.js'

export const emojiSets = {
  noto_animated: { label: 'Google Noto Animated' },
  noto: { label: 'Google Noto' },
  fluent: { label: 'Microsoft Fluent 3D' },
  system: { label: 'Системные' },
}

export const DEFAULT_EMOJI_SET = 'noto_animated'

export const emojiSet = ref(DEFAULT_EMOJI_SET)

export function setEmojiSet(key) {
  emojiSet.value =
    typeof key === 'string' && Object.hasOwn(emojiSets, key) ? key : DEFAULT_EMOJI_SET
  preloadEmojiSprites(emojiSet.value)
}

let preloadingSet = null
// The run in progress; an older run stops even when its set comes back.
let currentRun = null

function scheduleIdle(step) {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(step)
  else setTimeout(step, 100)
}

// Sheets load one at a time while the page is idle, so they never compete with what the user sees.
export function preloadEmojiSprites(key) {
  const spriteSet = spriteSetOf(key)
  if (spriteSet === preloadingSet) return
  preloadingSet = spriteSet
  const run = {}
  currentRun = run
  if (spriteSet === 'system') return
  const queue = [...categoryIds]
  const next = () => {
    if (currentRun !== run || queue.length === 0) return
    const picture = new Image()
    picture.fetchPriority = 'low'
    picture.onload = picture.onerror = () => scheduleIdle(next)
    picture.src = spriteSheetUrl(spriteSet, queue.shift())
  }
  scheduleIdle(next)
}
