// Hashtag and mention suggestions while typing: what is being typed before
// the caret, the debounced searches, and the text after a choice.

import { ref, watch } from 'vue'

export const SUGGESTION_DEBOUNCE_MS = 180
const MIN_MENTION_QUERY = 2

const tagPattern = /(?:^|[\s([{«“,:;!?])#([\p{L}\p{N}_]{1,64})$/u
const mentionPattern = /(?:^|\s)>([^\s<>]*)$/

export const partialTag = (text, caret) => tagPattern.exec(String(text).slice(0, caret))?.[1] ?? ''

export function mentionQuery(text, caret) {
  const match = mentionPattern.exec(String(text).slice(0, caret ?? undefined))
  return match ? match[1] : null
}

// The draft after choosing a tag: the characters between "#" and the caret become the tag and a space.
export function withTag(text, caret, partial, tag) {
  const start = caret - partial.length
  return {
    text: `${text.slice(0, start)}${tag} ${text.slice(caret)}`,
    caret: start + tag.length + 1,
  }
}

// The draft after choosing a person: ">" and the query become ">", the e-mail and a space.
export function withMention(text, caret, query, email) {
  const start = caret - query.length - 1
  return {
    text: `${text.slice(0, start)}>${email} ${text.slice(caret)}`,
    caret: start + email.length + 2,
  }
}

// One debounced search: `key` is what to search for (empty: nothing). A change
// cancels the waiting timer; an answer for a key that is gone is dropped.
function debouncedSearch({ key, search, minLength, timers }) {
  const results = ref([])
  let timer = null
  let asked = 0
  watch(
    key,
    (value) => {
      if (timer !== null) timers.clearTimeout(timer)
      timer = null
      asked += 1
      results.value = []
      if (!value || value.length < minLength) return
      const mine = asked
      timer = timers.setTimeout(async () => {
        timer = null
        try {
          const found = await search(value)
          if (mine === asked) results.value = Array.isArray(found) ? found : []
        } catch {
          // no list
        }
      }, SUGGESTION_DEBOUNCE_MS)
    },
    { immediate: true },
  )
  const stop = () => {
    if (timer !== null) timers.clearTimeout(timer)
    asked += 1
  }
  return { results, stop }
}

const pageTimers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (id) => globalThis.clearTimeout(id),
}

// `tag` and `mention` are getters of the current partial tag and mention query.
export function useSuggestions({
  tag,
  mention,
  searchTags,
  searchMentionUsers,
  timers = pageTimers,
}) {
  const tags = debouncedSearch({ key: tag, search: searchTags, minLength: 1, timers })
  const people = debouncedSearch({
    key: mention,
    search: searchMentionUsers,
    minLength: MIN_MENTION_QUERY,
    timers,
  })
  return {
    tags: tags.results,
    people: people.results,
    clear() {
      tags.results.value = []
      people.results.value = []
    },
    stop() {
      tags.stop()
      people.stop()
    },
  }
}
