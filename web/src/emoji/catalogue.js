let pending = null

// The catalogue is a chunk of its own, loaded on first use; a failed import may be retried later.
export function loadEmojiCatalogue() {
  pending ??= import('./generated/fluentEmoji.js').then(
    (module) => module.default ?? module,
    (error) => {
      pending = null
      throw error
    },
  )
  return pending
}
